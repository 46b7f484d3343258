#include "main_program.h"

#include "machine.h"
#include "rasteriser.h"
#include "vga_mode.h"

namespace tunnel {

namespace {

static_assert(kBands * kBandEntries == kPaletteEntries, "the bands fill the palette");

constexpr std::uint8_t RampValue(Ramp ramp, int i) {
    switch (ramp) {
    case Ramp::FullRamp: return static_cast<std::uint8_t>(i);
    case Ramp::ThreeQuarterRamp: return static_cast<std::uint8_t>((i >> 2) + (i >> 1));
    case Ramp::QuarterRamp: return static_cast<std::uint8_t>(i >> 2);
    }
    return 0;
}

}  // namespace

bool AllocPage(Platform& platform, FrameBuffer& page) {
    if (!TakePageMemory(platform, page)) return false;
    FillPage(0, page);
    return true;
}

void LoadPalette(Platform& platform, const TunnelConfig& config) {
    for (int i = 0; i < kBandEntries; ++i) {
        for (int band = 0; band < kBands; ++band) {
            const BandRamps& ramps = config.bandRamps[band];
            SetDacEntry(platform, static_cast<std::uint8_t>(band * kBandEntries + i), RampValue(ramps.red, i),
                        RampValue(ramps.green, i), RampValue(ramps.blue, i));
        }
    }
}

void StartTunnel(TunnelState& state, const TunnelConfig& config) {
    state.config = &config;
    if (config.hasLight) state.lightDepth = config.lightStart;
    InitTunnel(state);
}

bool DrawFrame(TunnelState& state, FrameBuffer page) {
    const TunnelConfig& config = *state.config;
    FillPage(config.hasLight ? GlowColour(state) : 0, page);
    if (!RenderFrame(state, page)) return false;
    if (config.hasLight) AdvanceLight(state);
    if (config.hasSpin) state.spin += config.spinStep;
    return true;
}

int RunTunnel(const TunnelConfig& config, Platform& platform, TunnelState& state) {
    SetVideoMode(platform, kGraphicsMode);
    LoadPalette(platform, config);
    FrameBuffer page;
    if (!AllocPage(platform, page)) {
        ReportFailure(platform, config.name, "not enough memory for the off-screen page");
        return kExitOutOfMemory;
    }
    FillPage(0, ScreenPage(platform));
    // The light and the tunnel; nothing before the first frame reads them.
    StartTunnel(state, config);

    do {
        if (!DrawFrame(state, page)) return 0;
        WaitRetrace(platform);
        CopyPage(page, ScreenPage(platform));
        ShowScreenPage(platform);
    } while (!KeyAvailable(platform));

    ReadKeystroke(platform);
    SetVideoMode(platform, kTextMode);
    return 0;
}

}  // namespace tunnel
