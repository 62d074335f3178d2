/*
 * Cuts the image of a wanted width out of the embedded multi-image ICO data and turns it into
 * toolkit icons. ProgramIconImage rebuilds a one-image ICO file around the chosen image,
 * IconOfSide hands that data to FXICOIcon, and SetProgramIcons makes the 48- and 16-pixel icons,
 * sets them on a window and returns their owners.
 */
#include "ui/ProgramIcon.h"

#include <cstdint>
#include <cstring>

#include "ui/Images.h"

namespace {

// Builds the number from the last byte down, so bytes 0x03 0x00 read over 2 bytes give 3.
uint32_t ReadLe(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// Byte i gets bits 8*i to 8*i+7, so 22 over 4 bytes is written as 0x16 0 0 0.
void WriteLe(unsigned char* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::vector<unsigned char> ProgramIconImage(unsigned side) {
    const unsigned char* ico = images::Nimbrel_ico;
    const size_t total = sizeof(images::Nimbrel_ico);
    // The count follows the 2-byte reserved and type fields, and the 16-byte directory entries
    // start at offset 6.
    const uint32_t count = ReadLe(ico + 4, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = ico + 6 + 16 * i;
        // A width byte of 0 stands for 256 pixels.
        const unsigned width = entry[0] == 0 ? 256 : entry[0];
        const uint32_t size = ReadLe(entry + 8, 4), offset = ReadLe(entry + 12, 4);
        // Comparing size with total - offset, rather than adding offset + size, keeps the bounds
        // test from overflowing.
        if (width != side || offset > total || size > total - offset) continue;
        // Header, one directory entry that points right behind it, then the image itself.
        std::vector<unsigned char> out(6 + 16 + size);
        std::memcpy(out.data(), ico, 4);
        WriteLe(out.data() + 4, 1, 2);
        std::memcpy(out.data() + 6, entry, 12);
        // Only the data offset differs from the original entry: 22, the end of the 6-byte header
        // and the one 16-byte entry.
        WriteLe(out.data() + 6 + 12, 6 + 16, 4);
        std::memcpy(out.data() + 6 + 16, ico + offset, size);
        return out;
    }
    return {ico, ico + total};  // not there: the first image, whatever its size
}

namespace {

std::unique_ptr<FXICOIcon> IconOfSide(FXApp* app, unsigned side) {
    // The toolkit reads the data while constructing, so a temporary copy is enough.
    const std::vector<unsigned char> data = ProgramIconImage(side);
    return std::make_unique<FXICOIcon>(app, data.data(), kTransparentColour, IMAGE_ALPHACOLOR);
}

}  // namespace

std::unique_ptr<FXICOIcon> MakeProgramIcon(FXApp* app) {
    return IconOfSide(app, 48);
}

std::unique_ptr<FXICOIcon> MakeProgramMiniIcon(FXApp* app) {
    return IconOfSide(app, 16);
}

ProgramIcons SetProgramIcons(FXTopWindow* window) {
    ProgramIcons icons{MakeProgramIcon(window->getApp()), MakeProgramMiniIcon(window->getApp())};
    // The window gets raw pointers only, so the returned ProgramIcons must live as long as the
    // window uses them.
    window->setIcon(icons.icon.get());
    window->setMiniIcon(icons.miniIcon.get());
    return icons;
}
