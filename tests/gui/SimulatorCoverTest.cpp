#include "camera/CameraLink.h"
#include "camera/CameraPanelDialog.h"
#include "camera/Exposure.h"
#include "support/TestProgram.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kor {
namespace {

QCheckBox* coverBox(QWidget& panel)
{
    for (auto* b : panel.findChildren<QCheckBox*>())
        if (b->text() == QStringLiteral("Simulated camera covered"))
            return b;
    ADD_FAILURE() << "no cover check box";
    return nullptr;
}

// On the simulator the camera panel carries the cover's check box; each
// exposure sees the cover as the box was left when "Take Photo" was pressed.
TEST(SimulatorCover, TheCameraPanelsCheckBoxCoversTheNextExposure)
{
    test::TestProgram t;
    Program& p = t.program;
    p.settings.showInterfaceDetails = 'n';
    p.useSimulator = true;
    FindCamera(p);
    p.workspace.ExposureMode = 4;

    // The median of a 2 s frame: sky, dark current and bias, or under the cover dark current and bias only.
    auto take = [&](bool cover) {
        TakeExposure(p, [cover](Program& program) {
            TCameraPanelDialog panel(program);
            QCheckBox* box = coverBox(panel);
            EXPECT_FALSE(box->isHidden());
            if (box->isChecked() != cover)
                box->click();
            EXPECT_EQ(program.simCovered, cover);
            EXPECT_EQ(box->isChecked(), cover);
            program.exposure.ExposureUnit = 's';
            program.exposure.ExposureValue = 2;
            program.exposure.ExposureCount = 1;
            return PanelResult::TakePhoto;
        });
        std::vector<std::uint16_t> image(p.workspace.CurrentImage.data(),
                                         p.workspace.CurrentImage.data() + p.workspace.PixelCount);
        std::nth_element(image.begin(), image.begin() + long(image.size() / 2), image.end());
        return int(image[image.size() / 2]);
    };
    const int sky = take(false);
    const int covered = take(true);
    const int uncovered = take(false);
    EXPECT_TRUE(t.messages.messages.empty());
    // 40 electrons a second of sky on each of the 16 pixels of a 4 x 4 sample, less the vignetting.
    EXPECT_GT(sky - covered, 800);
    EXPECT_NEAR(uncovered, sky, 50);

    // Without the simulator there is no cover to show.
    p.useSimulator = false;
    TCameraPanelDialog panel(p);
    EXPECT_TRUE(coverBox(panel)->isHidden());
}

} // namespace
} // namespace kor
