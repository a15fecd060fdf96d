// JPEG decoding with WIC, straight from the caller's bytes into the picture's pixels. Scaling is not done
// here: WIC's scaler is nearest-neighbour only under Wine, so img::resample does it.
#include "runtime/win32/jpeg_decoder.h"

#include <windows.h>
// After windows.h.
#include <wincodec.h>

#include <limits>
#include <new>

namespace win32 {

namespace {

// Owns one reference to a COM object.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_)
            p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // For functions that hand out a new reference.
    T** put() {
        if (p_)
            p_->Release();
        p_ = nullptr;
        return &p_;
    }

  private:
    T* p_ = nullptr;
};

}  // namespace

bool decode_jpeg_into(rt::Bytes jpeg, const std::function<std::uint32_t*(int width, int height)>& target) {
    if (jpeg.empty() || jpeg.size() > std::numeric_limits<DWORD>::max())
        return false;

    // A factory per call: creating it costs well under a millisecond next to the decode, and nothing
    // outlives the call to be released at exit.
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))))
        return false;

    // WIC only reads through the stream; its signature just isn't const.
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(jpeg.data()), static_cast<DWORD>(jpeg.size()))))
        return false;

    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.put())))
        return false;
    // WIC would take other formats too; the pictures are JPEG files and nothing else is accepted.
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container)) || container != GUID_ContainerFormatJpeg)
        return false;

    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(decoder->GetFrame(0, frame.put())) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return false;

    UINT width = 0, height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0)
        return false;
    // CopyPixels takes the buffer size as a UINT, and img::Image sizes are ints.
    constexpr UINT kMaxBytes = std::numeric_limits<UINT>::max();
    if (width > static_cast<UINT>(std::numeric_limits<int>::max()) / 4 || height > kMaxBytes / (4 * width))
        return false;

    std::uint32_t* pixels = target(static_cast<int>(width), static_cast<int>(height));
    if (!pixels)
        return false;
    const UINT stride = 4 * width;
    return SUCCEEDED(
        converter->CopyPixels(nullptr, stride, stride * height, reinterpret_cast<BYTE*>(pixels)));
}

std::optional<img::Image> decode_jpeg(rt::Bytes jpeg) {
    img::Image image;
    const bool decoded = decode_jpeg_into(jpeg, [&](int width, int height) -> std::uint32_t* {
        try {
            image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        image.width = width;
        image.height = height;
        return image.pixels.data();
    });
    if (!decoded)
        return std::nullopt;
    return image;
}

}  // namespace win32
