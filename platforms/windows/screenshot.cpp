#include "windows/screenshot.h"

#include <windows.h>
#include <wincodec.h>

#include "desktop/screenshot_name.h"
#include "page.h"
#include "process/temporary_name.h"
#include "vga_mode.h"
#include "windows/console.h"

namespace tunnel::windows {

namespace {

// Releases a COM object at the end of its scope.
template <typename Interface>
struct Held {
    Interface* object = nullptr;
    ~Held() {
        if (object) object->Release();
    }
    Interface** operator&() { return &object; }
    Interface* operator->() const { return object; }
};

std::string Failure(const char* what, HRESULT result) {
    return std::string(what) + ": " + SystemMessage(static_cast<DWORD>(result));
}

}  // namespace

void ClosePngWriter(PngWriter& writer) {
    if (writer.factory) writer.factory->Release();
    writer.factory = nullptr;
}

bool EncodePng(PngWriter& writer, const desktop::ShownFrame& frame, std::string& png, std::string& error) {
    HRESULT result = S_OK;
    if (!writer.factory) {
        result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&writer.factory));
        if (FAILED(result)) {
            writer.factory = nullptr;
            error = Failure("the system's picture encoders (WIC) are not there", result);
            return false;
        }
    }
    IWICImagingFactory& factory = *writer.factory;
    Held<IStream> memory;
    Held<IWICBitmapEncoder> encoder;
    Held<IWICBitmapFrameEncode> picture;
    Held<IPropertyBag2> properties;
    Held<IWICPalette> palette;
    if (FAILED(result = CreateStreamOnHGlobal(nullptr, TRUE, &memory)) ||
        FAILED(result = factory.CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
        FAILED(result = encoder->Initialize(memory.object, WICBitmapEncoderNoCache)) ||
        FAILED(result = encoder->CreateNewFrame(&picture, &properties)) ||
        FAILED(result = picture->Initialize(properties.object)) ||
        FAILED(result = picture->SetSize(kPageWidth, kPageHeight))) {
        error = Failure("cannot encode a PNG", result);
        return false;
    }
    // The encoder says which format it will write; anything but the indices themselves would not
    // be the frame.
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    if (FAILED(result = picture->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) {
        error = "the system's PNG encoder cannot write an indexed picture";
        return false;
    }
    WICColor colours[kPaletteEntries];
    for (int i = 0; i < kPaletteEntries; ++i) {
        const std::uint8_t* entry = frame.palette.data() + 3 * i;
        colours[i] = 0xff000000u | static_cast<WICColor>(WidenDacComponent(entry[0])) << 16 |
                     static_cast<WICColor>(WidenDacComponent(entry[1])) << 8 | WidenDacComponent(entry[2]);
    }
    if (FAILED(result = factory.CreatePalette(&palette)) ||
        FAILED(result = palette->InitializeCustom(colours, kPaletteEntries)) ||
        FAILED(result = picture->SetPalette(palette.object)) ||
        FAILED(result = picture->WritePixels(kPageHeight, kPageWidth, kPageBytes,
                                             const_cast<BYTE*>(frame.pixels.data()))) ||
        FAILED(result = picture->Commit()) || FAILED(result = encoder->Commit())) {
        error = Failure("cannot encode a PNG", result);
        return false;
    }
    HGLOBAL block = nullptr;
    STATSTG about{};
    if (FAILED(result = GetHGlobalFromStream(memory.object, &block)) ||
        FAILED(result = memory->Stat(&about, STATFLAG_NONAME))) {
        error = Failure("cannot encode a PNG", result);
        return false;
    }
    const void* bytes = GlobalLock(block);
    if (!bytes) {
        error = Failure("cannot encode a PNG", HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    png.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(about.cbSize.QuadPart));
    GlobalUnlock(block);
    return true;
}

bool WriteScreenshot(PngWriter& writer, std::string_view program, const desktop::ShownFrame& frame, std::string& name,
                     std::string& error) {
    const std::string first = desktop::ScreenshotName(program, frame.number, 1);
    std::string png;
    if (!EncodePng(writer, frame, png, error)) return false;

    // The temporary, beside the picture (the longest name NTFS takes is 255 characters).
    const std::wstring temporary = Wide(TemporaryName(first, RunToken(program), 255));
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot write '" + first + "': " + SystemMessage(GetLastError());
        return false;
    }
    const DWORD writeError = WriteAll(file, png.data(), png.size());
    if (!CloseHandle(file) || writeError != 0) {
        error = "cannot write '" + first + "': " + SystemMessage(writeError != 0 ? writeError : GetLastError());
        DeleteFileW(temporary.c_str());
        return false;
    }
    for (int attempt = 1; attempt <= desktop::kMostScreenshotNames; ++attempt) {
        const std::string candidate = desktop::ScreenshotName(program, frame.number, attempt);
        const std::wstring path = Wide(candidate);
        // The picture gets the name as a second link to the temporary, which fails on a name that
        // is taken, whatever takes it: under Wine a link that leads nowhere too, which Wine's
        // MoveFileEx looks through and replaces. Where a file system has no links (FAT), the
        // temporary is renamed without MOVEFILE_REPLACE_EXISTING, which fails on a name taken.
        if (CreateHardLinkW(path.c_str(), temporary.c_str(), nullptr)) {
            DeleteFileW(temporary.c_str());
            name = candidate;
            return true;
        }
        DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            if (MoveFileExW(temporary.c_str(), path.c_str(), 0)) {
                name = candidate;
                return true;
            }
            code = GetLastError();
        }
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            error = "cannot write '" + candidate + "': " + SystemMessage(code);
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    error = "cannot write '" + first + "': every name up to " +
            desktop::ScreenshotName(program, frame.number, desktop::kMostScreenshotNames) + " is taken";
    DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace tunnel::windows
