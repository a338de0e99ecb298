#pragma once

#include <fitsio.h>

#include <filesystem>
#include <string>

namespace kor::test {

// The text of a header card as cfitsio reads it, or "(status N)" when the file
// or the card cannot be read.
inline std::string fitsKey(const std::filesystem::path& path, const char* key)
{
    fitsfile* f = nullptr;
    int status = 0;
    char value[FLEN_VALUE] = {};
    fits_open_file(&f, path.c_str(), READONLY, &status);
    fits_read_key(f, TSTRING, key, value, nullptr, &status);
    int closeStatus = 0;
    if (f)
        fits_close_file(f, &closeStatus);
    return status == 0 ? value : "(status " + std::to_string(status) + ")";
}

} // namespace kor::test
