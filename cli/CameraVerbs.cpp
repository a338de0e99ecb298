/*
 * Adds camera-info. Once the camera is found, it reads the firmware version and runs one cooler
 * exchange, then prints the values those calls left in program.camera.
 */
#include "cli/Cli.h"

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "messages/Messages.h"

namespace kor::cli {

void addCameraVerbs(VerbTable& verbs)
{
    verbs.push_back(plainVerb("camera-info",
                              "find the camera; print its firmware version, sensor temperature and product id",
                              [](Context& ctx) {
                                  Program& program = ctx.program;
                                  if (!CameraFoundOrSaid(program))
                                      return false;
                                  // If either call fails, the step stops before any output, so a
                                  // run prints all three lines or none of them.
                                  if (!ReadFirmwareVersion(program) || !CoolerExchange(program))
                                      return false;
                                  const CameraLink& camera = program.camera;
                                  std::fprintf(ctx.out, "firmware %d.%d\n", camera.FirmwareMajor, camera.FirmwareMinor);
                                  std::fprintf(ctx.out, "temperature %d C\n", camera.SensorTemperature);
                                  std::fprintf(ctx.out, "product id %s\n", camera.CameraProductId.c_str());
                                  return true;
                              }));
}

} // namespace kor::cli
