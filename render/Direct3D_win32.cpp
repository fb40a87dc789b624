/*
 * Shows scenes in a window through Direct3D 11 and lets other threads prepare picture textures
 * ahead of the frames that need them. Device owns the Direct3D device, its immediate context and
 * the list of textures made; Direct3DBackend owns the swap chain and draws on it. An upload makes
 * a texture, stores it with its picture and draws it once off screen; a frame later finds it there
 * or makes it itself. Frames and uploads share the context under one lock, taken before the lock
 * on Device's other state. Release ends the backend and closes the Device, after which uploads
 * make nothing.
 */
#include "render/Direct3D.h"

#include "picture/PixelBuffer.h"
#include "render/Picture.h"
#include "render_shaders/SceneShaders.h"

#include <d3d11.h>
#include <dxgi1_3.h>
#include <wrl/client.h>

#include <algorithm>
#include <cfloat>
#include <mutex>
#include <new>
#include <vector>

namespace render {

using Microsoft::WRL::ComPtr;

// One set of hooks for the whole process, built at the first call; the language lets one thread
// build it while others wait.
Direct3DTestHooks& Direct3DHooks() {
    static Direct3DTestHooks hooks;
    return hooks;
}

namespace {

// Held for every read and write of the list below.
std::mutex presentedWindowsMutex;
std::vector<HWND> presentedWindows;

// A backend calls this once, but a later backend on the same window calls it again, so the handle
// is looked for before it is added.
void NoteFlipModelPresent(HWND window) {
    std::lock_guard<std::mutex> lock(presentedWindowsMutex);
    // A handle of a window gone may be used again: the only cost is a child window.
    if (std::find(presentedWindows.begin(), presentedWindows.end(), window) == presentedWindows.end())
        presentedWindows.push_back(window);
}

}  // namespace

// Stays true after the backend is released, since handles are not taken out of the list.
bool FlipModelPresented(HWND window) {
    std::lock_guard<std::mutex> lock(presentedWindowsMutex);
    return std::find(presentedWindows.begin(), presentedWindows.end(), window) != presentedWindows.end();
}

namespace {

// Takes one from a count of failures to come; true when there was one.
bool TakeOne(std::atomic<int>& count) {
    // A failed exchange puts the current count into left, so the loop tests it afresh. With a
    // count of 1 and two threads, one gets true and the other sees 0 and gets false.
    int left = count.load();
    while (left > 0)
        if (count.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

// A picture's texture, with every mipmap level; made on any thread.
struct Texture {
    // The view keeps the Direct3D texture under it alive. Device::Close moves it out, so a Texture
    // that its picture still holds can have a null view, and users test for that.
    ComPtr<ID3D11ShaderResourceView> view;
};

// The levels of a picture's mipmaps below its own pixels, each a quarter of the one
// above (whole pixels, at least one), a pixel the average of the four under it.
std::vector<PixelBuffer::Storage> Mipmaps(const Picture& picture, std::vector<D3D11_SUBRESOURCE_DATA>& levels) {
    std::vector<PixelBuffer::Storage> below;
    // Level 0 points at the picture's own pixels without a copy, so the picture must outlive the
    // use of levels, as must the returned storage that the other entries point into.
    levels.push_back({picture.Pixels().data(), static_cast<UINT>(picture.Width() * 4), 0});
    int width = picture.Width(), height = picture.Height();
    const uint32_t* above = picture.Pixels().data();
    // Sizes halve rounding down until both are 1: a 5 by 3 picture gets levels of 2 by 1 and 1 by
    // 1 below its own.
    while (width > 1 || height > 1) {
        const int nextWidth = std::max(width / 2, 1), nextHeight = std::max(height / 2, 1);
        PixelBuffer::Storage level(static_cast<size_t>(nextWidth) * static_cast<size_t>(nextHeight));
        for (int y = 0; y < nextHeight; ++y) {
            // The clamp matters once a side is down to 1: the top and bottom rows are then both
            // row 0, and the average counts it twice.
            const uint32_t* top = above + static_cast<size_t>(std::min(2 * y, height - 1)) * static_cast<size_t>(width);
            const uint32_t* bottom =
                above + static_cast<size_t>(std::min(2 * y + 1, height - 1)) * static_cast<size_t>(width);
            uint32_t* out = level.data() + static_cast<size_t>(y) * static_cast<size_t>(nextWidth);
            for (int x = 0; x < nextWidth; ++x) {
                // For a width of 5, x = 1 reads columns 2 and 3, and column 4 goes into no pixel
                // of the next level.
                const int left = std::min(2 * x, width - 1), right = std::min(2 * x + 1, width - 1);
                uint32_t pixel = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Each byte is averaged on its own, with halves rounded up: 1, 0, 1 and 0 sum
                    // to 2, and (2 + 2) >> 2 is 1. Four times 255 gives 1022 >> 2 = 255, so
                    // nothing carries into the next channel.
                    const uint32_t sum = ((top[left] >> shift) & 0xFF) + ((top[right] >> shift) & 0xFF) +
                                         ((bottom[left] >> shift) & 0xFF) + ((bottom[right] >> shift) & 0xFF);
                    pixel |= ((sum + 2) >> 2) << shift;
                }
                out[x] = pixel;
            }
        }
        below.push_back(std::move(level));
        // Taken from the stored level, not from the local one, whose pixels have just been moved
        // away.
        above = below.back().data();
        width = nextWidth;
        height = nextHeight;
        levels.push_back({above, static_cast<UINT>(width * 4), 0});
    }
    return below;
}

// Null when either step fails. Make reads the vendor from the adapter, and makeSwapChain reaches
// the factory through it.
ComPtr<IDXGIAdapter> AdapterOf(ID3D11Device* device) {
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    if (FAILED(device->QueryInterface(IID_PPV_ARGS(&dxgi))) || FAILED(dxgi->GetAdapter(&adapter))) return nullptr;
    return adapter;
}

// Laid out as the shaders read it: four registers of 16 bytes, 64 in all, as a constant buffer's
// size must be a multiple of 16. The destination is left, top, right and bottom in clip space, the
// source the same edges as fractions of the texture. Only the first weight is used.
struct Constants {
    float destination[4];
    float source[4];
    float colour[4];
    uint32_t weight[4];
};

// The device and the textures made with it, shared by the backend and the uploads
// running on other threads. Once closed (before the window goes) it makes nothing
// and every texture it made has been let go of; an upload running at that moment
// lets go of what it made itself, without anyone waiting for it.
class Device final : public Uploader {
public:
    // Returns null for every failure, so that the caller has one case to handle. The checks run
    // before the Device is built, and a Device that exists therefore starts with both a device and
    // a context.
    static std::shared_ptr<Device> Make() {
        if (TakeOne(Direct3DHooks().failedCreations)) return nullptr;
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11DeviceContext> context;
        const D3D_FEATURE_LEVEL wanted[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        // The single-threaded flag is left out because make creates textures on uploading threads
        // while the window's thread uses the device. Only the immediate context needs turns taken.
        const UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
        HRESULT made = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, wanted, 2,
                                         D3D11_SDK_VERSION, &device, nullptr, &context);
        // A runtime without 11_1 refuses the list that names it.
        if (made == E_INVALIDARG)
            made = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, wanted + 1, 1,
                                     D3D11_SDK_VERSION, &device, nullptr, &context);
        if (FAILED(made) || !device || device->GetFeatureLevel() < D3D_FEATURE_LEVEL_11_0) return nullptr;
        // The software adapter draws with the processor, slower than GDI.
        ComPtr<IDXGIAdapter> adapter = AdapterOf(device.Get());
        DXGI_ADAPTER_DESC description{};
        if (!adapter || FAILED(adapter->GetDesc(&description))) return nullptr;
        const uint32_t vendor = Direct3DHooks().adapterVendor.load();
        // A hook value of 0 means the adapter's real vendor is compared.
        if ((vendor ? vendor : description.VendorId) == kSoftwareAdapterVendor) return nullptr;
        // The constructor is private, which rules out make_shared, and the nothrow form gives null
        // for want of memory.
        auto shared = std::shared_ptr<Device>(new (std::nothrow) Device);
        if (!shared) return nullptr;
        shared->device_ = std::move(device);
        shared->context_ = std::move(context);
        ++Direct3DHooks().devicesMade;
        return shared;
    }

    // Both pointers are null once Close has run. They are borrowed, not counted, and the context
    // may be used only while LockContext's lock is held.
    ID3D11Device* device() const { return device_.Get(); }
    ID3D11DeviceContext* context() const { return context_.Get(); }
    // The immediate context serves one thread at a time: the window's frames and the
    // uploads' priming take turns.
    std::unique_lock<std::mutex> LockContext() { return std::unique_lock<std::mutex>(contextMutex_); }

    // The texture made, then drawn once off screen and waited for: a driver may finish
    // an upload only when the picture is first drawn (Wine's takes 40 ms of the
    // drawing thread for a 4K picture then), which is done here, on the uploading
    // thread, rather than at the tick on the window's.
    void Upload(const Picture& picture) override {
        // The local shared pointer keeps the texture alive through the priming even if the picture
        // is dropped meanwhile. A null result, from a closed device or a picture too large, leaves
        // nothing to prime.
        if (const std::shared_ptr<Texture> texture = make(picture)) prime(*texture);
    }

    // The picture's texture, made now when it has none (the window's thread).
    std::shared_ptr<Texture> TextureOf(const Picture& picture) {
        // The cast holds because make is where this device stores things under owner_, and it
        // stores only Textures.
        if (auto uploaded = std::static_pointer_cast<Texture>(picture.Uploaded(owner_))) return uploaded;
        ++Direct3DHooks().texturesMadeByFrames;
        return make(picture);
    }

    // The window's thread, before the window goes: the device's state cleared and its
    // work flushed, then every texture, the context and the device let go of.
    void Close() {
        std::vector<ComPtr<ID3D11ShaderResourceView>> views;
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
        // Waits for a frame or a priming step in progress, and keeps others off the context until
        // the end. It comes before mutex_, the same order as in prime, so the two cannot block
        // each other.
        std::unique_lock<std::mutex> contextLock = LockContext();
        // The primer's objects belong to this device, and a prime still waiting takes the missing
        // query as its sign to stop.
        primer_ = Primer();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A second Close ends here.
            if (closed_) return;
            closed_ = true;
            // The list holds weak references, so textures whose pictures are gone are passed over.
            // For the rest the view is taken out of the Texture, because the picture may keep the
            // Texture itself for longer than the device lives.
            for (const std::weak_ptr<Texture>& made : textures_)
                if (auto texture = made.lock()) views.push_back(std::move(texture->view));
            textures_.clear();
            context = std::move(context_);
            device = std::move(device_);
        }
        // The context holds references to whatever is bound to it. Clearing its state drops them,
        // so that the resets below can be the last ones.
        if (context) {
            context->ClearState();
            context->Flush();
        }
        views.clear();
        context.Reset();
        device.Reset();
    }

private:
    Device() = default;

    // What drawing a picture off screen needs, made at the first priming.
    struct Primer {
        ComPtr<ID3D11VertexShader> vertex;
        ComPtr<ID3D11PixelShader> picture;
        ComPtr<ID3D11Buffer> constants;
        ComPtr<ID3D11SamplerState> sampler;
        ComPtr<ID3D11RenderTargetView> target;
        ComPtr<ID3D11Query> done;
    };

    // Called with the context's lock held. Everything is made in a local and moved into primer_
    // only when all of it succeeded, so a primer with a target is complete, and after a failure
    // the next priming tries again.
    bool makePrimer(ID3D11Device* device) {
        Primer made;
        D3D11_BUFFER_DESC constants{};
        constants.ByteWidth = sizeof(Constants);
        // The values never change, so they are given once at creation and the buffer is not
        // written again.
        constants.Usage = D3D11_USAGE_IMMUTABLE;
        constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        // The whole picture over the whole target of one pixel.
        const Constants whole{{-1, 1, 1, -1}, {0, 0, 1, 1}, {}, {}};
        const D3D11_SUBRESOURCE_DATA values{&whole, 0, 0};
        D3D11_SAMPLER_DESC sampler{};
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        // Left at zero, this would hold sampling to the top level and the smaller mipmaps would go
        // unused.
        sampler.MaxLOD = FLT_MAX;
        D3D11_TEXTURE2D_DESC pixel{};
        pixel.Width = pixel.Height = 1;
        pixel.MipLevels = pixel.ArraySize = 1;
        pixel.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        pixel.SampleDesc.Count = 1;
        pixel.Usage = D3D11_USAGE_DEFAULT;
        pixel.BindFlags = D3D11_BIND_RENDER_TARGET;
        const D3D11_QUERY_DESC event{D3D11_QUERY_EVENT, 0};
        ComPtr<ID3D11Texture2D> target;
        if (FAILED(device->CreateVertexShader(kRectangleVertexShader, sizeof kRectangleVertexShader, nullptr,
                                              &made.vertex)) ||
            FAILED(
                device->CreatePixelShader(kPicturePixelShader, sizeof kPicturePixelShader, nullptr, &made.picture)) ||
            FAILED(device->CreateBuffer(&constants, &values, &made.constants)) ||
            FAILED(device->CreateSamplerState(&sampler, &made.sampler)) ||
            FAILED(device->CreateTexture2D(&pixel, nullptr, &target)) ||
            FAILED(device->CreateRenderTargetView(target.Get(), nullptr, &made.target)) ||
            FAILED(device->CreateQuery(&event, &made.done)))
            return false;
        primer_ = std::move(made);
        return true;
    }

    // Draws the texture into the primer's pixel and waits, off the context's lock,
    // until the device has drawn it. The frames draw their own state anew.
    void prime(const Texture& texture) {
        if (!texture.view) return;
        {
            std::unique_lock<std::mutex> contextLock = LockContext();
            ID3D11DeviceContext* context = context_.Get();
            {
                // mutex_ is needed just for this look: Close takes the context's lock first, so
                // once the device is found open here it stays open until the block ends.
                std::lock_guard<std::mutex> lock(mutex_);
                if (closed_ || !context) return;
            }
            // The target stands for the whole primer, which is set all at once.
            if (!primer_.target && !makePrimer(device_.Get())) return;
            ID3D11RenderTargetView* target = primer_.target.Get();
            context->OMSetRenderTargets(1, &target, nullptr);
            context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
            context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
            // No vertex buffer is bound, here or in the frames: the vertex shader forms the four
            // corners of the strip from the vertex's number and the constants.
            context->IASetInputLayout(nullptr);
            context->VSSetShader(primer_.vertex.Get(), nullptr, 0);
            context->PSSetShader(primer_.picture.Get(), nullptr, 0);
            ID3D11Buffer* constants = primer_.constants.Get();
            context->VSSetConstantBuffers(0, 1, &constants);
            context->PSSetConstantBuffers(0, 1, &constants);
            ID3D11SamplerState* sampler = primer_.sampler.Get();
            context->PSSetSamplers(0, 1, &sampler);
            context->RSSetState(nullptr);
            const D3D11_VIEWPORT viewport{0, 0, 1, 1, 0, 1};
            context->RSSetViewports(1, &viewport);
            ID3D11ShaderResourceView* view = texture.view.Get();
            context->PSSetShaderResources(0, 1, &view);
            context->Draw(4, 0);
            // Unbound again, or the context would keep the picture's texture alive until something
            // else took the slot.
            ID3D11ShaderResourceView* none = nullptr;
            context->PSSetShaderResources(0, 1, &none);
            // The event is reached once the device has finished everything before it, the draw
            // included. The flush sends the commands off, which the polling below leaves out by
            // asking with DONOTFLUSH.
            context->End(primer_.done.Get());
            context->Flush();
        }
        // At most a few seconds: a driver that never answers costs this picture's
        // first frame, not the run.
        for (int waited = 0; waited < 3000; ++waited) {
            {
                // Taken anew each round and let go of before the sleep, so that the window's
                // frames get their turn while this thread waits.
                std::unique_lock<std::mutex> contextLock = LockContext();
                // Close may have run between two rounds. Another upload may also have ended the
                // same query again, and this thread then waits for that later draw as well.
                if (!context_ || !primer_.done) return;
                BOOL done = FALSE;
                if (context_->GetData(primer_.done.Get(), &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK)
                    return;
            }
            Sleep(1);
        }
    }

    std::shared_ptr<Texture> make(const Picture& picture) {
        // A reference of its own keeps the device alive through the creation below, which runs
        // outside the locks, even if Close lets go of its reference meanwhile.
        ComPtr<ID3D11Device> device;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_) return nullptr;
            device = device_;
        }
        // The wait comes after the device was taken and before anything is made, so a test can
        // close the device in between and reach the second look at closed_.
        if (Direct3DHooks().holdUploads) {
            ++Direct3DHooks().heldUploads;
            while (Direct3DHooks().holdUploads) Sleep(1);
            --Direct3DHooks().heldUploads;
        }
        // Direct3D 11 takes textures up to 16384 pixels a side. Null here makes drawFrame pass
        // over the layer, and the rest of the scene is still drawn.
        if (picture.Width() <= 0 || picture.Height() <= 0 || picture.Width() > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
            picture.Height() > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION)
            return nullptr;
        auto texture = std::make_shared<Texture>();
        try {
            std::vector<D3D11_SUBRESOURCE_DATA> levels;
            // Kept in a local until CreateTexture2D has returned, since levels holds bare pointers
            // into it.
            const std::vector<PixelBuffer::Storage> below = Mipmaps(picture, levels);
            D3D11_TEXTURE2D_DESC description{};
            description.Width = static_cast<UINT>(picture.Width());
            description.Height = static_cast<UINT>(picture.Height());
            // One entry of levels for each mipmap level, which is how CreateTexture2D reads the
            // array.
            description.MipLevels = static_cast<UINT>(levels.size());
            description.ArraySize = 1;
            description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
            description.SampleDesc.Count = 1;
            // An immutable texture cannot be written later, so all its levels must be handed over
            // at creation; that is why the processor makes them.
            description.Usage = D3D11_USAGE_IMMUTABLE;
            description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            ComPtr<ID3D11Texture2D> pixels;
            if (FAILED(device->CreateTexture2D(&description, levels.data(), &pixels)) ||
                FAILED(device->CreateShaderResourceView(pixels.Get(), nullptr, &texture->view)))
                return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // Looking at closed_ and adding to the list happen under one lock, the one Close sweeps
        // under. So either Close finds this texture in the list, or this thread finds the device
        // closed.
        std::lock_guard<std::mutex> lock(mutex_);
        // Closed meanwhile: what was made goes with this thread's last references.
        if (closed_) return nullptr;
        // Entries of textures already gone are dropped at each addition, or the list would grow
        // with every picture shown.
        textures_.erase(std::remove_if(textures_.begin(), textures_.end(),
                                       [](const std::weak_ptr<Texture>& made) { return made.expired(); }),
                        textures_.end());
        textures_.push_back(texture);
        picture.SetUploaded(owner_, texture);
        return texture;
    }

    // The key under which pictures keep this device's textures, apart from those of a device made
    // before or after it.
    const uint64_t owner_ = Picture::NewOwner();
    std::mutex contextMutex_;  // before mutex_ where both are taken
    Primer primer_;            // under contextMutex_
    // Held while Close changes the fields below, so that make sees the device either still open or
    // marked closed.
    std::mutex mutex_;
    bool closed_ = false;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    std::vector<std::weak_ptr<Texture>> textures_;
};

// A frame drawn off screen: the two frames of a fade, mixed into the back buffer.
struct Frame {
    // Drawn into through target and read by the fade shader through view; both refer to this one
    // texture.
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> target;
    ComPtr<ID3D11ShaderResourceView> view;
};

// Other results, such as the success code for a window that is covered, do not cause the device to
// be made again.
bool IsLost(HRESULT result) { return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET; }

// Start must succeed before the first Draw, and Release may come at any point after construction.
// Methods here that touch the context take its lock, and the private helpers called from Draw rely
// on Draw holding it.
class Direct3DBackend final : public Backend {
public:
    Direct3DBackend(HWND window, std::shared_ptr<Device> device) : window_(window), device_(std::move(device)) {}
    ~Direct3DBackend() override { Release(); }

    // On false some objects may already exist; the caller drops the backend, and the destructor
    // releases them. Only the device is used here, not its context, so an upload on an early
    // device can go on meanwhile.
    bool Start() {
        ID3D11Device* device = device_->device();
        if (FAILED(
                device->CreateVertexShader(kRectangleVertexShader, sizeof kRectangleVertexShader, nullptr, &vertex_)) ||
            FAILED(device->CreatePixelShader(kPicturePixelShader, sizeof kPicturePixelShader, nullptr, &picture_)) ||
            FAILED(device->CreatePixelShader(kFillPixelShader, sizeof kFillPixelShader, nullptr, &fill_)) ||
            FAILED(device->CreatePixelShader(kFadePixelShader, sizeof kFadePixelShader, nullptr, &fade_)))
            return false;
        D3D11_BUFFER_DESC constants{};
        constants.ByteWidth = sizeof(Constants);
        // Written by the processor before each draw, unlike the primer's fixed buffer.
        constants.Usage = D3D11_USAGE_DYNAMIC;
        constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        constants.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        D3D11_SAMPLER_DESC sampler{};
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sampler.MaxLOD = FLT_MAX;
        // Premultiplied pixels over what is drawn.
        D3D11_BLEND_DESC over{};
        over.RenderTarget[0].BlendEnable = TRUE;
        // The result is source + destination * (1 - source alpha). A premultiplied 64 with alpha
        // 128 over 200 gives 64 + 200 * 127 / 255, about 164.
        over.RenderTarget[0].SrcBlend = over.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
        over.RenderTarget[0].DestBlend = over.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
        over.RenderTarget[0].BlendOp = over.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
        over.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        D3D11_RASTERIZER_DESC scissored{};
        scissored.FillMode = D3D11_FILL_SOLID;
        // The rectangles are flat and their winding does not matter, so none is culled.
        scissored.CullMode = D3D11_CULL_NONE;
        // A layer's rectangle is drawn whole and cut to its visible part by the scissor, so every
        // draw must set one first.
        scissored.ScissorEnable = TRUE;
        scissored.DepthClipEnable = TRUE;
        if (FAILED(device->CreateBuffer(&constants, nullptr, &constants_)) ||
            FAILED(device->CreateSamplerState(&sampler, &sampler_)) ||
            FAILED(device->CreateBlendState(&over, &over_)) ||
            FAILED(device->CreateRasterizerState(&scissored, &scissored_)))
            return false;
        // Last, so that a failure above leaves the window without a swap chain.
        return makeSwapChain();
    }

    BackendKind Kind() const override { return BackendKind::Direct3D; }
    std::shared_ptr<Uploader> Uploads() const override { return device_; }
    // Null with the blt model. The backend owns the handle and closes it in Release, so callers
    // must not close it or wait on it afterwards.
    void* FrameWaitable() const override { return waitable_; }

    DrawResult Draw(const std::vector<Scene>& scenes, PixelBuffer* copy) override {
        // Also the case after Release, and it comes before device_ is used, which is null by then.
        if (!swapChain_) return DrawResult::Lost;
        // Held for the whole frame up to its return, so that no upload's priming changes the bound
        // state between two draws.
        const std::unique_lock<std::mutex> contextLock = device_->LockContext();
        RECT client{};
        GetClientRect(window_, &client);
        const int width = client.right - client.left, height = client.bottom - client.top;
        // A minimised window has an empty client area. Nothing needs drawing then, and Lost would
        // have the device made again for no reason.
        if (width <= 0 || height <= 0) return DrawResult::Shown;
        if (width != width_ || height != height_) {
            // Buffers that cannot be had at the new size: the device is made again.
            if (FAILED(resize(width, height))) return DrawResult::Lost;
        }
        ID3D11DeviceContext* context = device_->context();
        const float black[4] = {0, 0, 0, 1};
        // After a present with flip discard the buffer's old content is undefined, so what no
        // scene covers has to be painted each time.
        context->ClearRenderTargetView(backView_.Get(), black);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->IASetInputLayout(nullptr);
        context->VSSetShader(vertex_.Get(), nullptr, 0);
        ID3D11Buffer* constants = constants_.Get();
        context->VSSetConstantBuffers(0, 1, &constants);
        context->PSSetConstantBuffers(0, 1, &constants);
        ID3D11SamplerState* sampler = sampler_.Get();
        context->PSSetSamplers(0, 1, &sampler);
        context->RSSetState(scissored_.Get());
        D3D11_VIEWPORT viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
        context->RSSetViewports(1, &viewport);
        const TRect window = Rect(0, 0, width, height);
        for (const Scene& scene : scenes) {
            const TRect area = Intersection(scene.area, window);
            if (area.Width() <= 0 || area.Height() <= 0) continue;
            // Without a fade the scene goes straight into the back buffer and needs no off-screen
            // frames.
            if (!scene.Fading()) {
                drawFrame(backView_.Get(), scene.background, scene.layers, area);
                continue;
            }
            // Made at the first fade and kept until a resize or Release. The first texture tells
            // for both, as makeFrames leaves either the pair or nothing.
            if (!frames_[0].texture && !makeFrames()) return DrawResult::Lost;
            // Both frames use the window's own coordinates, so the fade shader can read them at
            // the pixel it writes, and several fading scenes can use the pair in turn.
            drawFrame(frames_[0].target.Get(), scene.background, scene.layers, area);
            drawFrame(frames_[1].target.Get(), scene.background, scene.outgoing, area);
            mix(area, ClampedWeight(scene.weight));
        }
        // Before the present, after which the back buffer can no longer be relied on to hold this
        // frame.
        if (copy) readBack(*copy);
        if (TakeOne(Direct3DHooks().removedPresents)) return DrawResult::Lost;
        // An interval of 1 ties the frame to the display's vertical refresh.
        const HRESULT presented = swapChain_->Present(1, 0);
        if (IsLost(presented)) return DrawResult::Lost;
        // A query that cannot be made is tried again at the next frame; until then FrameDrawn
        // answers true, and nobody waits on a missing query.
        if (!drawnQuery_) {
            const D3D11_QUERY_DESC event{D3D11_QUERY_EVENT, 0};
            device_->device()->CreateQuery(&event, &drawnQuery_);
        }
        if (drawnQuery_) context->End(drawnQuery_.Get());
        // Noted at the first successful present only, and not for the blt model, which leaves the
        // window open to GDI.
        if (SUCCEEDED(presented) && !flipNoted_ && flipModel_) {
            NoteFlipModelPresent(window_);
            flipNoted_ = true;
        }
        return DrawResult::Shown;
    }

    bool FrameDrawn() override {
        if (Direct3DHooks().framesUndrawn) return false;
        if (!device_ || !drawnQuery_) return true;
        const std::unique_lock<std::mutex> contextLock = device_->LockContext();
        ID3D11DeviceContext* context = device_->context();
        // Only S_FALSE means still drawing. An error, as from a removed device, counts as drawn,
        // or a caller polling for the frame would never get past it.
        return !context || context->GetData(drawnQuery_.Get(), nullptr, 0, D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_FALSE;
    }

    void WaitUntilDrawn() override {
        if (!device_) return;
        // A query of its own, so that drawnQuery_ still answers for the last frame presented.
        D3D11_QUERY_DESC description{D3D11_QUERY_EVENT, 0};
        ComPtr<ID3D11Query> query;
        if (FAILED(device_->device()->CreateQuery(&description, &query))) return;
        ID3D11DeviceContext* context = device_->context();
        {
            const std::unique_lock<std::mutex> contextLock = device_->LockContext();
            context->End(query.Get());
            context->Flush();
        }
        BOOL done = FALSE;
        // Gives up after 10000 rounds of at least about a millisecond each, some ten seconds, so a
        // device that never answers cannot hold the caller for good.
        for (int n = 0; n < 10000; ++n) {
            {
                const std::unique_lock<std::mutex> contextLock = device_->LockContext();
                if (context->GetData(query.Get(), &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK) return;
            }
            Sleep(1);
        }
    }

    void Release() override {
        // The destructor calls this again after an explicit Release, and that second call ends
        // here.
        if (!device_) return;
        std::unique_lock<std::mutex> contextLock = device_->LockContext();
        // Unbinds the objects released below, which the context would otherwise still hold.
        if (ID3D11DeviceContext* context = device_->context()) {
            context->ClearState();
            context->Flush();
        }
        for (Frame& frame : frames_) frame = Frame();
        staging_.Reset();
        drawnQuery_.Reset();
        backView_.Reset();
        // The swap chain hands this handle over to its caller, so it has to be closed here;
        // releasing the swap chain does not do it.
        if (waitable_) CloseHandle(waitable_);
        waitable_ = nullptr;
        // Let go of before the device is closed and while the window still exists.
        swapChain_.Reset();
        vertex_.Reset();
        picture_.Reset();
        fill_.Reset();
        fade_.Reset();
        constants_.Reset();
        sampler_.Reset();
        over_.Reset();
        scissored_.Reset();
        // Close takes the same mutex, which one thread cannot lock twice, so holding it here would
        // hang.
        contextLock.unlock();
        device_->Close();
        // Others may still hold the Device through Uploads, but it is closed and makes nothing
        // more for them.
        device_.reset();
    }

private:
    bool makeSwapChain() {
        // A swap chain must come from the factory that the device's own adapter belongs to, so no
        // new factory is made.
        ComPtr<IDXGIAdapter> adapter = AdapterOf(device_->device());
        ComPtr<IDXGIFactory2> factory;
        if (!adapter || FAILED(adapter->GetParent(IID_PPV_ARGS(&factory)))) return false;
        // Width and height stay 0, which has DXGI take the size of the window's client area; the
        // outcome is read back below.
        DXGI_SWAP_CHAIN_DESC1 description{};
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // The flip model needs at least two buffers.
        description.BufferCount = 2;
        description.Scaling = DXGI_SCALING_STRETCH;
        description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        description.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
        description.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
        HRESULT made = TakeOne(Direct3DHooks().failedFlipSwapChains)
                           ? DXGI_ERROR_INVALID_CALL
                           : factory->CreateSwapChainForHwnd(device_->device(), window_, &description, nullptr, nullptr,
                                                             &swapChain_);
        if (FAILED(made)) {
            // Before Windows 10 there is no flip discard: the blt model.
            description.BufferCount = 1;
            description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
            // The waitable object exists only for the flip model, and asking for it here would
            // make this creation fail too.
            description.Flags = 0;
            made = factory->CreateSwapChainForHwnd(device_->device(), window_, &description, nullptr, nullptr,
                                                   &swapChain_);
        }
        if (FAILED(made)) return false;
        // Kept because ResizeBuffers has to be given the waitable flag exactly as the swap chain
        // was created with it.
        flags_ = description.Flags;
        flipModel_ = description.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
        // Keeps DXGI from watching the window's messages and from going full screen on Alt+Enter,
        // so the window's own code stays in charge of its size.
        factory->MakeWindowAssociation(window_, DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_WINDOW_CHANGES);
        ComPtr<IDXGISwapChain2> latency;
        if ((flags_ & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) && SUCCEEDED(swapChain_.As(&latency))) {
            // With one frame queued at most, the waitable signals when the next frame can be
            // started without piling up behind others.
            latency->SetMaximumFrameLatency(1);
            waitable_ = latency->GetFrameLatencyWaitableObject();
        }
        // With the real size known, the first Draw resizes only if the window has changed since.
        DXGI_SWAP_CHAIN_DESC1 made_description{};
        swapChain_->GetDesc1(&made_description);
        width_ = static_cast<int>(made_description.Width);
        height_ = static_cast<int>(made_description.Height);
        return SUCCEEDED(makeBackView());
    }

    // With the discard swap effects buffer 0 is the one to draw into at every frame, so one view
    // serves until the next resize.
    HRESULT makeBackView() {
        ComPtr<ID3D11Texture2D> back;
        HRESULT result = swapChain_->GetBuffer(0, IID_PPV_ARGS(&back));
        if (FAILED(result)) return result;
        return device_->device()->CreateRenderTargetView(back.Get(), nullptr, &backView_);
    }

    HRESULT resize(int width, int height) {
        // ResizeBuffers fails while anything still refers to the old buffers, and both the
        // context's binding and backView_ do.
        device_->context()->OMSetRenderTargets(0, nullptr, nullptr);
        backView_.Reset();
        // The frames and the staging texture have the old size; Draw and readBack make them again
        // when next needed.
        for (Frame& frame : frames_) frame = Frame();
        staging_.Reset();
        // A count of 0 and an unknown format keep what the swap chain has.
        const HRESULT result = swapChain_->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height),
                                                         DXGI_FORMAT_UNKNOWN, flags_);
        if (FAILED(result)) return result;
        width_ = width;
        height_ = height;
        return makeBackView();
    }

    bool makeFrames() {
        D3D11_TEXTURE2D_DESC description{};
        description.Width = static_cast<UINT>(width_);
        description.Height = static_cast<UINT>(height_);
        description.MipLevels = 1;
        description.ArraySize = 1;
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.Usage = D3D11_USAGE_DEFAULT;
        // Each frame is first a target and then an input of the fade.
        description.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        for (Frame& frame : frames_) {
            ID3D11Device* device = device_->device();
            if (FAILED(device->CreateTexture2D(&description, nullptr, &frame.texture)) ||
                FAILED(device->CreateRenderTargetView(frame.texture.Get(), nullptr, &frame.target)) ||
                FAILED(device->CreateShaderResourceView(frame.texture.Get(), nullptr, &frame.view))) {
                // Both are cleared, because Draw looks only at the first and would take a
                // half-made pair for a whole one.
                for (Frame& made : frames_) made = Frame();
                return false;
            }
        }
        return true;
    }

    void setConstants(const Constants& values) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ID3D11DeviceContext* context = device_->context();
        // Discard gives the buffer fresh memory, so draws already queued keep the values they were
        // issued with and nothing waits for them.
        if (FAILED(context->Map(constants_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
        *static_cast<Constants*>(mapped.pData) = values;
        context->Unmap(constants_.Get(), 0);
    }

    // Window pixels to clip space.
    void place(const RectF& rectangle, float out[4]) const {
        // Clip space runs from -1 to 1 with y upwards. In a window of 800 by 600, x = 200 gives
        // 200 / 800 * 2 - 1 = -0.5 and y = 150 gives 1 - 150 / 600 * 2 = 0.5.
        out[0] = rectangle.Left / static_cast<float>(width_) * 2.0f - 1.0f;
        out[1] = 1.0f - rectangle.Top / static_cast<float>(height_) * 2.0f;
        out[2] = rectangle.Right / static_cast<float>(width_) * 2.0f - 1.0f;
        out[3] = 1.0f - rectangle.Bottom / static_cast<float>(height_) * 2.0f;
    }

    void scissor(const TRect& area) {
        const D3D11_RECT rectangle{area.Left, area.Top, area.Right, area.Bottom};
        device_->context()->RSSetScissorRects(1, &rectangle);
    }

    void drawFrame(ID3D11RenderTargetView* target, uint32_t background, const std::vector<Layer>& layers,
                   const TRect& area) {
        ID3D11DeviceContext* context = device_->context();
        ID3D11ShaderResourceView* none[2] = {nullptr, nullptr};
        // A texture cannot be input and target at once, so both slots are emptied before a frame
        // that may have been read is bound as a target.
        context->PSSetShaderResources(0, 2, none);
        // Bound for each frame drawn, since the target varies and a flip-model present unbinds the
        // back buffer.
        context->OMSetRenderTargets(1, &target, nullptr);
        Constants fill{};
        place(RectOf(area), fill.destination);
        // The background is 0xRRGGBB: 0xFF8000 gives 1, 128 / 255 or about 0.5, and 0.
        fill.colour[0] = static_cast<float>((background >> 16) & 0xFF) / 255.0f;
        fill.colour[1] = static_cast<float>((background >> 8) & 0xFF) / 255.0f;
        fill.colour[2] = static_cast<float>(background & 0xFF) / 255.0f;
        fill.colour[3] = 1.0f;
        setConstants(fill);
        scissor(area);
        // Without blending the background replaces what the target held in this area.
        context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
        context->PSSetShader(fill_.Get(), nullptr, 0);
        context->Draw(4, 0);
        context->OMSetBlendState(over_.Get(), nullptr, 0xFFFFFFFF);
        context->PSSetShader(picture_.Get(), nullptr, 0);
        for (const Layer& layer : layers) {
            const TRect drawn = DrawnArea(layer, area);
            if (drawn.Width() <= 0 || drawn.Height() <= 0) continue;
            // May make the texture here and so take mutex_ under the context's lock, which is the
            // permitted order. The shared pointer holds it through the draw.
            const std::shared_ptr<Texture> texture = device_->TextureOf(*layer.picture);
            if (!texture || !texture->view) continue;
            Constants values{};
            // The whole destination is placed, not the visible part, so cutting a layer off at an
            // edge does not shift or rescale its pixels.
            place(layer.destination, values.destination);
            const float width = static_cast<float>(layer.picture->Width());
            const float height = static_cast<float>(layer.picture->Height());
            // Fractions of the picture: a source from 100 to 300 in a width of 400 becomes 0.25 to
            // 0.75.
            values.source[0] = layer.source.Left / width;
            values.source[1] = layer.source.Top / height;
            values.source[2] = layer.source.Right / width;
            values.source[3] = layer.source.Bottom / height;
            setConstants(values);
            scissor(drawn);
            ID3D11ShaderResourceView* view = texture->view.Get();
            context->PSSetShaderResources(0, 1, &view);
            context->Draw(4, 0);
        }
    }

    void mix(const TRect& area, int weight) {
        ID3D11DeviceContext* context = device_->context();
        ID3D11RenderTargetView* target = backView_.Get();
        // Binding the back buffer also releases the second frame as a target, which must happen
        // before both are bound as inputs.
        context->OMSetRenderTargets(1, &target, nullptr);
        context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
        Constants values{};
        // Only the scene's area is drawn, so scenes already in the back buffer stay as they are.
        place(RectOf(area), values.destination);
        values.weight[0] = static_cast<uint32_t>(weight);
        setConstants(values);
        scissor(area);
        // The order counts: the first slot is the scene's current frame and the second the
        // outgoing one, as Draw filled them.
        ID3D11ShaderResourceView* views[2] = {frames_[0].view.Get(), frames_[1].view.Get()};
        context->PSSetShaderResources(0, 2, views);
        context->PSSetShader(fade_.Get(), nullptr, 0);
        context->Draw(4, 0);
        // Freed so that the next fading scene can draw into these frames again.
        ID3D11ShaderResourceView* none[2] = {nullptr, nullptr};
        context->PSSetShaderResources(0, 2, none);
    }

    void readBack(PixelBuffer& copy) {
        ID3D11DeviceContext* context = device_->context();
        ComPtr<ID3D11Texture2D> back;
        if (FAILED(swapChain_->GetBuffer(0, IID_PPV_ARGS(&back)))) return;
        // Kept for later copies until the size changes, since its description is taken from the
        // back buffer.
        if (!staging_) {
            D3D11_TEXTURE2D_DESC description{};
            back->GetDesc(&description);
            // The processor cannot map the back buffer itself. A staging texture can be mapped,
            // but then allows no bind flags.
            description.Usage = D3D11_USAGE_STAGING;
            description.BindFlags = 0;
            description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            description.MiscFlags = 0;
            if (FAILED(device_->device()->CreateTexture2D(&description, nullptr, &staging_))) return;
        }
        context->CopyResource(staging_.Get(), back.Get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Mapping without the do-not-wait flag blocks until the device has finished the frame and
        // the copy.
        if (FAILED(context->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return;
        copy.Resize(width_, height_);
        for (int y = 0; y < height_; ++y) {
            // Rows are RowPitch bytes apart, which may exceed the pixels: 100 pixels take 400
            // bytes, but the next row may begin at 512.
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(mapped.pData) +
                                                                static_cast<size_t>(y) * mapped.RowPitch);
            uint32_t* out = copy.Row(y);
            // The top byte, the alpha, is cleared, leaving 0x00RRGGBB.
            for (int x = 0; x < width_; ++x) out[x] = row[x] & 0xFFFFFF;
        }
        context->Unmap(staging_.Get(), 0);
    }

    HWND window_;
    std::shared_ptr<Device> device_;
    ComPtr<IDXGISwapChain1> swapChain_;
    UINT flags_ = 0;
    bool flipModel_ = false;
    bool flipNoted_ = false;
    HANDLE waitable_ = nullptr;
    // The size of the swap chain's buffers, which place and makeFrames go by; it can lag behind
    // the window until the next Draw.
    int width_ = 0;
    int height_ = 0;
    ComPtr<ID3D11RenderTargetView> backView_;
    ComPtr<ID3D11VertexShader> vertex_;
    ComPtr<ID3D11PixelShader> picture_;
    ComPtr<ID3D11PixelShader> fill_;
    ComPtr<ID3D11PixelShader> fade_;
    ComPtr<ID3D11Buffer> constants_;
    ComPtr<ID3D11SamplerState> sampler_;
    ComPtr<ID3D11BlendState> over_;
    ComPtr<ID3D11RasterizerState> scissored_;
    // The frame of the scene's layers first, then that of its outgoing layers.
    Frame frames_[2];
    ComPtr<ID3D11Texture2D> staging_;
    ComPtr<ID3D11Query> drawnQuery_;  // ended after each present
};

}  // namespace

// The cast back to Device holds because the first function hands out nothing else.
std::shared_ptr<EarlyDevice> StartDirect3DDevice(std::function<void()> made) {
    return EarlyDevice::Start([]() -> std::shared_ptr<Uploader> { return Device::Make(); },
                              [](Uploader& device) { static_cast<Device&>(device).Close(); }, std::move(made));
}

std::unique_ptr<Backend> MakeDirect3DBackend(HWND window, const std::shared_ptr<EarlyDevice>& early) {
    if (!window) return nullptr;
    // The early device is taken once; a device lost later is made here again.
    std::shared_ptr<Uploader> taken;
    // When Take answers true but gives a null pointer, the early device could not be made; device
    // is then null and no backend results. Only without an early device to take is one made here,
    // on the calling thread.
    std::shared_ptr<Device> device =
        early && early->Take(taken) ? std::static_pointer_cast<Device>(taken) : Device::Make();
    if (!device) return nullptr;
    auto backend = std::make_unique<Direct3DBackend>(window, std::move(device));
    // Dropping the backend here runs its destructor, which closes the device as well.
    if (!backend->Start()) return nullptr;
    return backend;
}

}  // namespace render
