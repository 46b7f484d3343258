// Ctrl+F5 on Windows: the frame on the display as an indexed 320x200 PNG with the program's
// palette (each 6-bit component widened as WidenDacComponent does), encoded by the system's own
// PNG encoder (WIC), named as on every desktop (desktop/screenshot_name.h) in the current folder.
// The picture is written to a temporary file beside it and then given the first free name, never
// replacing a file nor a link (a second link to it by that name, else MoveFileEx without
// MOVEFILE_REPLACE_EXISTING).
#pragma once

#include <string>
#include <string_view>

#include "desktop/frame_mailbox.h"

struct IWICImagingFactory;

namespace tunnel::windows {

// The encoder, made at the first screenshot. COM is set up on the thread that uses it.
struct PngWriter {
    IWICImagingFactory* factory = nullptr;
};
void ClosePngWriter(PngWriter& writer);

// The PNG's bytes for the frame. False with `error` set to one line on what failed.
bool EncodePng(PngWriter& writer, const desktop::ShownFrame& frame, std::string& png, std::string& error);

// Writes the frame into the current folder. True with `name` set to the name it got; false with
// `error` set to one line telling why nothing was written.
bool WriteScreenshot(PngWriter& writer, std::string_view program, const desktop::ShownFrame& frame, std::string& name,
                     std::string& error);

}  // namespace tunnel::windows
