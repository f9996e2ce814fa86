// The 3D device's texel decoding: each 4- to 6-bit field of a 16-bit
// texel expanded to 0..255 as round(v x 255 / max), by the four-operation
// form found for the field (or the general sequence where none is exact).

#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "device3d_raster_spans.h"
#include "platform/display.h"

namespace {

using namespace platform;
using namespace platform::raster;

int reference(int v, int bits)
{
    const int max = (1 << bits) - 1;
    return static_cast<int>(std::lround(v * 255.0 / max));
}

// Every field a 16-bit texel can hold (4 to 6 bits at any place), every
// value, with the texel's other bits clear and set: the decoding found
// gives the reference, through the one-lane model of the registers.
TEST(Device3DTexelDecode, EveryFieldOfEveryPlaceDecodesToTheRoundedValue)
{
    for (int bits = 4; bits <= 6; ++bits)
        for (int shift = 0; shift + bits <= 16; ++shift) {
            const FieldDecoding d = find_field_decoding(shift, bits);
            const int max = (1 << bits) - 1;
            EXPECT_EQ(d.mask, max << shift) << bits << " bits at " << shift;
            for (int v = 0; v <= max; ++v)
                for (const unsigned others : {0u, 0xFFFFu}) {
                    const auto texel = static_cast<std::uint16_t>((others & ~unsigned(max << shift)) | v << shift);
                    ASSERT_EQ(decode_field(d, shift, bits, texel), reference(v, bits))
                        << bits << " bits at " << shift << ", value " << v << ", texel " << texel;
                }
        }
}

// Each texture format the device accepts, decoded by the four-lane
// decoder the spans use (the eight-lane one runs the same operations and
// constants; the wide-span tests compare the two): every value of every
// channel, beside other channels' values, is the reference, and each
// field of these formats has a four-operation form (the general sequence
// is the fallback, not the rule). The fields are taken from the format's
// public masks, not from the decoder's own table.
TEST(Device3DTexelDecode, EachTextureFormatsChannelsDecodeToTheRoundedValue)
{
    const PixelLayout formats[] = {PixelLayout::Rgb565, PixelLayout::Rgb555, PixelLayout::Bgr565,
                                   PixelLayout::Argb4444};
    for (const PixelLayout layout : formats) {
        const PixelMasks masks = pixel_masks(layout);
        const std::uint32_t channel_masks[4] = {masks.red, masks.green, masks.blue, masks.alpha};
        const PixelDecoder decoder(layout);
        EXPECT_EQ(decoder.alpha, masks.alpha != 0) << int(layout);
        for (int ch = 0; ch < 4; ++ch) {
            const std::uint32_t mask = channel_masks[ch];
            if (mask == 0)
                continue;
            const int shift = std::countr_zero(mask), bits = std::popcount(mask), max = (1 << bits) - 1;
            EXPECT_NE(decoder.form[ch], FieldForm::Sequence) << "format " << int(layout) << ", channel " << ch;
            for (int v = 0; v <= max; ++v) {
                // Eight texels: the value beside others' fields at 0, all
                // ones and a pattern.
                alignas(16) std::uint16_t in[8], out[8];
                for (int i = 0; i < 8; ++i) {
                    const unsigned others = i == 0 ? 0u : i == 1 ? 0xFFFFu : 0x5A3Cu * unsigned(i);
                    in[i] = static_cast<std::uint16_t>((others & ~mask) | unsigned(v) << shift);
                }
                const IVec texels = _mm_load_si128(reinterpret_cast<const IVec*>(in));
                _mm_store_si128(reinterpret_cast<IVec*>(out), decoder.channel16(ch, texels));
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(out[i], reference(v, bits))
                        << "format " << int(layout) << ", channel " << ch << ", value " << v << ", texel " << in[i];
            }
        }
    }
}

} // namespace
