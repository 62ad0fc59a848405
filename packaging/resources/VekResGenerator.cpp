// Draws the resource library's pictures and printer-image texts at build
// time and writes them as files, then writes the C++ source that carries
// those files' bytes into the library.
//
//   vekresgen <folder for the files> <generated source>
//
// The pictures are our own simple drawings: each shows a coloured tile with
// its number in a small block font, so a screen that loads the wrong number
// shows it plainly. Bitmaps are 24-bit bitmap files of 32 x 32 pixels, the
// two JPEG pictures a splash of 240 x 160 and a banner of 240 x 48, the
// printer-image texts one-bit pictures of 40 rows of 48 pixels in the BLC
// format.
#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/PrinterImageText.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Resource {
    std::string Kind; // "BITMAP", "JPEG", "STRING"
    uint32_t Id;
    std::filesystem::path File;
};

// Digits 0-9 in a 3 x 5 block font, one row a byte, bit 2 the left column.
constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Colours as 0x00BBGGRR.
constexpr Gfx::Color kBlack = 0x000000;
constexpr Gfx::Color kWhite = 0xFFFFFF;

void FillRect(Gfx::Dib& dib, int32_t left, int32_t top, int32_t right, int32_t bottom, Gfx::Color colour)
{
    for (int32_t y = std::max(top, 0); y < std::min(bottom, dib.GetHeight()); ++y)
        for (int32_t x = std::max(left, 0); x < std::min(right, dib.GetWidth()); ++x)
            dib.SetColor(x, y, colour);
}

// The number's decimal digits, each 3 x 5 blocks of scale pixels, one block apart.
void DrawNumber(Gfx::Dib& dib, uint32_t number, int32_t left, int32_t top, int32_t scale, Gfx::Color colour)
{
    const std::string digits = std::to_string(number);
    for (size_t i = 0; i < digits.size(); ++i) {
        const int32_t x0 = left + static_cast<int32_t>(i) * 4 * scale;
        for (int32_t row = 0; row < 5; ++row)
            for (int32_t column = 0; column < 3; ++column)
                if ((kDigitRows[digits[i] - '0'][row] >> (2 - column)) & 1)
                    FillRect(dib, x0 + column * scale, top + row * scale, x0 + (column + 1) * scale,
                        top + (row + 1) * scale, colour);
    }
}

Gfx::Color TileColour(uint32_t id)
{
    static const Gfx::Color kColours[] = {0x3050C0, 0x30A050, 0xC06030, 0x2090D0, 0x9040A0, 0x808020, 0x4040E0};
    return kColours[id % std::size(kColours)];
}

Gfx::Dib MakeDib(int32_t width, int32_t height, uint16_t bits)
{
    auto created = Gfx::Dib::Create(width, height, bits);
    if (!created.Ok()) {
        std::fprintf(stderr, "vekresgen: cannot make a %dx%d picture\n", width, height);
        std::exit(1);
    }
    return std::move(created.Value());
}

std::vector<uint8_t> DrawBitmap(uint32_t id)
{
    Gfx::Dib dib = MakeDib(32, 32, 24);
    FillRect(dib, 0, 0, 32, 32, kWhite);
    FillRect(dib, 1, 1, 31, 31, TileColour(id));
    FillRect(dib, 3, 3, 29, 29, kWhite);
    DrawNumber(dib, id % 100, 5, 11, 2, kBlack);
    return Gfx::EncodeBmp(dib);
}

std::vector<uint8_t> EncodeJpeg(const Gfx::Dib& dib)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(dib.GetWidth());
    info.image_height = static_cast<JDIMENSION>(dib.GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(dib.GetWidth()) * 3);
    while (info.next_scanline < info.image_height) {
        const int32_t y = static_cast<int32_t>(info.next_scanline);
        for (int32_t x = 0; x < dib.GetWidth(); ++x) {
            const Gfx::Color colour = dib.GetColor(x, y);
            row[size_t(x) * 3] = static_cast<uint8_t>(colour & 0xFF);
            row[size_t(x) * 3 + 1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
            row[size_t(x) * 3 + 2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// A band of colour from top to bottom with the number in the middle.
std::vector<uint8_t> DrawJpeg(uint32_t id, int32_t width, int32_t height)
{
    Gfx::Dib dib = MakeDib(width, height, 24);
    for (int32_t y = 0; y < height; ++y) {
        const auto shade = static_cast<Gfx::Color>(80 + 150 * y / height);
        FillRect(dib, 0, y, width, y + 1, (shade << 16) | (shade / 2 << 8) | 0x20);
    }
    const int32_t scale = height / 12;
    DrawNumber(dib, id, (width - 16 * scale) / 2, (height - 5 * scale) / 2, scale, kWhite);
    return EncodeJpeg(dib);
}

std::string DrawPrinterImage(uint32_t index)
{
    Gfx::Dib dib = MakeDib(48, 40, 1);
    FillRect(dib, 0, 0, 48, 40, kWhite);
    FillRect(dib, 0, 0, 48, 2, kBlack);
    FillRect(dib, 0, 38, 48, 40, kBlack);
    FillRect(dib, 0, 0, 2, 40, kBlack);
    FillRect(dib, 46, 0, 48, 40, kBlack);
    DrawNumber(dib, index, index < 10 ? 19 : index < 100 ? 13 : 8, 12, 3, kBlack);
    auto text = Gfx::EncodeBlcText(dib);
    if (!text.Ok()) {
        std::fprintf(stderr, "vekresgen: %s\n", text.GetError().c_str());
        std::exit(1);
    }
    return std::move(text.Value());
}

void WriteFile(const std::filesystem::path& path, const void* bytes, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "vekresgen: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vekresgen <folder for the files> <generated source>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::vector<Resource> resources;

    // Bitmaps 1101-1146 but for 1110 (nothing) and the JPEG numbers 1126 and 1142: 43 in all.
    for (uint32_t id = 1101; id <= 1146; ++id) {
        if (id == 1110 || id == 1126 || id == 1142)
            continue;
        const std::vector<uint8_t> bytes = DrawBitmap(id);
        resources.push_back({"BITMAP", id, folder / ("bitmap" + std::to_string(id) + ".bmp")});
        WriteFile(resources.back().File, bytes.data(), bytes.size());
    }
    const struct {
        uint32_t Id;
        int32_t Width;
        int32_t Height;
    } jpegs[] = {{1126, 240, 160}, {1142, 240, 48}};
    for (const auto& jpeg : jpegs) {
        const std::vector<uint8_t> bytes = DrawJpeg(jpeg.Id, jpeg.Width, jpeg.Height);
        resources.push_back({"JPEG", jpeg.Id, folder / ("picture" + std::to_string(jpeg.Id) + ".jpg")});
        WriteFile(resources.back().File, bytes.data(), bytes.size());
    }
    for (uint32_t id = 101; id <= 200; ++id) {
        const std::string text = DrawPrinterImage(id - 100);
        resources.push_back({"STRING", id, folder / ("printer" + std::to_string(id) + ".txt")});
        WriteFile(resources.back().File, text.data(), text.size());
    }

    // The source carries the files as they were written.
    std::ostringstream source;
    source << "// Generated by vekresgen from the files beside it; do not edit.\n"
              "#include \"VekResData.h\"\n\nnamespace {\n";
    for (const Resource& resource : resources) {
        const std::vector<uint8_t> bytes = ReadFile(resource.File);
        source << "const uint8_t k" << resource.Kind << resource.Id << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i)
            source << (i % 24 == 0 ? "\n    " : "") << unsigned(bytes[i]) << ",";
        source << "\n};\n";
    }
    source << "} // namespace\n\nnamespace VekResData {\n\nconst Entry kEntries[] = {\n";
    for (const Resource& resource : resources)
        source << "    {\"" << resource.Kind << "\", " << resource.Id << ", k" << resource.Kind << resource.Id
               << ", sizeof k" << resource.Kind << resource.Id << "},\n";
    source << "};\nconst size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];\n\n} // namespace VekResData\n";
    const std::string text = source.str();
    const std::filesystem::path output = argv[2];
    const std::filesystem::path temporary = output.string() + ".tmp";
    WriteFile(temporary, text.data(), text.size());
    std::filesystem::rename(temporary, output);
    return 0;
}
