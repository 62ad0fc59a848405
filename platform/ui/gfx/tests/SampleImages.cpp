/*
 * Encodes sample RGB pictures with each format's own library (libjpeg, giflib, libtiff and
 * libpng's simplified API), giving tests files made by writers independent of the code under test.
 * JPEG compresses into a buffer that libjpeg allocates, which is copied and then freed. GIF
 * streams through a write callback that appends to a vector. TIFF goes through a temporary file
 * because TIFFOpen takes a path. PNG is sized with one call and written with a second. Only the
 * failures the code checks are thrown as std::runtime_error.
 */
#include "SampleImages.h"

#include <cstdio> // before jpeglib.h, which uses FILE
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace GfxTest {

RgbPicture SamplePicture()
{
    // Rows run top-down. The bottom row (y == 2) is white, the left two columns are red and the
    // rest are blue: 12 pixels, 36 bytes.
    RgbPicture picture{4, 3, {}};
    for (int32_t y = 0; y < picture.Height; ++y)
        for (int32_t x = 0; x < picture.Width; ++x) {
            if (y == 2)
                picture.Rgb.insert(picture.Rgb.end(), {255, 255, 255});
            else if (x < 2)
                picture.Rgb.insert(picture.Rgb.end(), {255, 0, 0});
            else
                picture.Rgb.insert(picture.Rgb.end(), {0, 0, 255});
        }
    return picture;
}

std::vector<uint8_t> WriteJpeg(const RgbPicture& picture, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest lets libjpeg allocate buffer and set size once compression finishes. The
    // buffer is released with std::free after its bytes are copied out.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width);
    info.image_height = static_cast<JDIMENSION>(picture.Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // No chroma subsampling, so flat colour blocks stay close to their colour.
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Each row starts next_scanline × width × 3 bytes in. For example, row 2 of the 4-wide
        // sample starts at byte 24.
        JSAMPROW row = const_cast<uint8_t*>(picture.Rgb.data()) + size_t(info.next_scanline) * picture.Width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before jpeg_destroy_compress and std::free release the buffer.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

namespace {

// giflib output function. UserData is the vector passed to EGifOpen, and returning length reports
// every byte as written.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

} // namespace

std::vector<uint8_t> WriteGif(const RgbPicture& picture, int transparentIndex, bool interlaced)
{
    // Builds the palette in order of first appearance; each pixel's index is its colour's
    // position. For the sample this gives red 0, blue 1 and white 2.
    std::vector<GifColorType> colours;
    std::vector<GifByteType> indexes;
    for (size_t i = 0; i < picture.Rgb.size(); i += 3) {
        const GifColorType colour{picture.Rgb[i], picture.Rgb[i + 1], picture.Rgb[i + 2]};
        auto found = std::find_if(colours.begin(), colours.end(), [&](const GifColorType& c) {
            return c.Red == colour.Red && c.Green == colour.Green && c.Blue == colour.Blue;
        });
        if (found == colours.end()) {
            colours.push_back(colour);
            found = colours.end() - 1;
        }
        indexes.push_back(static_cast<GifByteType>(found - colours.begin()));
    }
    // Pads the palette to four entries, matching the 2-bit colour resolution and the four-entry
    // map passed to the screen description below.
    colours.resize(4, GifColorType{0, 0, 0});
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    if (!gif)
        throw std::runtime_error("EGifOpen failed");
    // Selects GIF89, which the graphics control extension written for transparency needs.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(4, colours.data());
    EGifPutScreenDesc(gif, picture.Width, picture.Height, 2, 0, map);
    // The transparency extension has to come before the image descriptor it applies to.
    if (transparentIndex >= 0) {
        GraphicsControlBlock block{};
        block.TransparentColor = transparentIndex;
        block.DisposalMode = DISPOSAL_UNSPECIFIED;
        GifByteType extension[4];
        EGifGCBToExtension(&block, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    EGifPutImageDesc(gif, 0, 0, picture.Width, picture.Height, interlaced, nullptr);
    // GIF interlacing writes rows in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, then every 2nd from 1. For 3 rows the order is 0, 2, 1.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? kStart[pass] : 0; y < picture.Height; y += interlaced ? kStep[pass] : 1)
            EGifPutLine(gif, indexes.data() + size_t(y) * picture.Width, picture.Width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<uint8_t> WriteTiff(const RgbPicture& picture)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("gfx-sample-" + std::to_string(getpid()) + ".tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("TIFFOpen failed");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.Height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds every row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(picture.Height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    for (int32_t y = 0; y < picture.Height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(picture.Rgb.data()) + size_t(y) * picture.Width * 3, uint32_t(y), 0);
    // The file is closed before it is read back, so its data and directory are complete on disk.
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // The temporary file is removed once its bytes are in memory.
    std::filesystem::remove(path);
    return bytes;
}

std::vector<uint8_t> WritePngAs(const void* pixels, uint32_t format, int32_t width, int32_t height,
                                const void* colourMap, uint32_t colourMapEntries)
{
    // The first png_image_write_to_memory call, with a null buffer, only measures the encoded
    // size. The second writes into a vector of that size, and the final resize trims it to the
    // size actually written. Stride 0 means rows are packed as the format dictates.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    image.colormap_entries = colourMapEntries;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colourMap))
        throw std::runtime_error("png sizing failed");
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colourMap))
        throw std::runtime_error("png writing failed");
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> WritePngRgba(const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    // Rows of 4 bytes per pixel with no padding, passed through unchanged as the RGBA format.
    return WritePngAs(rgba.data(), PNG_FORMAT_RGBA, width, height);
}

} // namespace GfxTest
