// Direct3D 11 renderer.  d3d11.dll and d3dcompiler_47.dll are loaded at run
// time (modelkit_d3d11_device.cpp, which also tells a software device and
// makes the choice of renderer), so that a machine without them still starts
// and draws in software.
//
// Wine's HLSL compiler accepts only part of the language: no ternary
// operator, no calls to the shader's own functions, no step/clip/discard, no
// SV_IsFrontFace.  The shader below keeps to what both compilers take; the
// suite compiles it under Wine.  Back faces of double-sided materials are
// therefore drawn in a pass of their own with the facing constant at -1.
//
// Threads: like the software renderer, it belongs to the thread that draws.
#include "modelkit_render_d3d11.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "modelkit_d3d11_device.h"

namespace modelkit {

namespace {

using d3d11::com;
using d3d11::device_set;

const char shader_source[] = R"(
cbuffer frame : register(b0) {
    float4x4 world_view_projection;
    float4x4 world;
    float4x4 view;
    float4 eye;
};
cbuffer material : register(b1) {
    float4 base;            // rgb: diffuse * light + ambient (clamped), a: diffuse alpha
    float4 texture_factor;
    float4 sphere_factor;
    float4 toon_factor;
    float4 specular;        // rgb, power
    float4 switches;        // texture on, sphere multiplies, sphere adds, toon on
    float4 facing;          // x: 1 while front faces are drawn, -1 while back faces are
};
Texture2D picture : register(t0);
Texture2D sphere : register(t1);
Texture2D toon : register(t2);
SamplerState wrapped : register(s0);
SamplerState clamped : register(s1);

struct vertex_out {
    float4 position : SV_Position;
    float3 normal : NORMAL;
    float3 view_normal : TEXCOORD1;
    float2 uv : TEXCOORD0;
    float3 world_position : TEXCOORD2;
};

vertex_out vertex_main(float3 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
    vertex_out o;
    float4 p = float4(position, 1.0);
    o.position = mul(world_view_projection, p);
    o.world_position = mul(world, p).xyz;
    o.normal = mul(world, float4(normal, 0.0)).xyz;
    o.view_normal = mul(view, float4(o.normal, 0.0)).xyz;
    o.uv = uv;
    return o;
}

struct pixel_out {
    float4 colour : SV_Target;
    float depth : SV_Depth;
};

pixel_out pixel_main(vertex_out i) {
    float side = facing.x;
    float3 light_direction = normalize(float3(-0.5, -1.0, 0.5));
    float light = 154.0 / 255.0;
    float4 c = base;
    float4 t = picture.Sample(wrapped, i.uv);
    c *= lerp(float4(1.0, 1.0, 1.0, 1.0), t * texture_factor, switches.x);
    // Fully transparent texels leave colour and depth alone: pushed behind
    // everything, they fail the depth test.
    pixel_out o;
    o.depth = lerp(1.0, i.position.z, (float)(c.a > 0.0));
    // Normals of length 0 (broken models) face the camera.
    float3 n = i.normal * side;
    float n_length = length(n);
    n = lerp(float3(0.0, 0.0, -1.0), n / max(n_length, 0.000000000001), (float)(n_length > 0.000001));
    float3 vn = i.view_normal * side;
    float vn_length = length(vn);
    vn = lerp(float3(0.0, 0.0, -1.0), vn / max(vn_length, 0.000000000001), (float)(vn_length > 0.000001));
    float4 s = sphere.Sample(clamped, float2(vn.x * 0.5 + 0.5, 0.5 - vn.y * 0.5));
    float3 sphere_colour = s.rgb * sphere_factor.rgb;
    c.rgb = lerp(c.rgb, c.rgb * sphere_colour, switches.y) + sphere_colour * switches.z;
    float lit = dot(n, -light_direction);
    float4 ramp = toon.Sample(clamped, float2(0.5, 0.5 - lit * 0.5));
    c.rgb *= lerp(float3(1.0, 1.0, 1.0), ramp.rgb * toon_factor.rgb, switches.w);
    float3 half_vector = normalize(normalize(eye.xyz - i.world_position) - light_direction);
    float shine = pow(max(dot(n, half_vector), 0.000001), max(specular.w, 0.0001)) * light;
    c.rgb += specular.rgb * shine * (float)(specular.w > 0.0);
    o.colour = saturate(c);
    return o;
}
)";

// Mirrors cbuffer frame field for field: three 64-byte matrices and the eye make 208 bytes, a
// whole number of 16-byte registers as a constant buffer needs. A change here must be made in the
// shader's cbuffer too.
struct frame_constants {
    float world_view_projection[16];
    float world[16];
    float view[16];
    float eye[4];
};

// Mirrors cbuffer material in the same order, one float4 each. padding brings the buffer to 128
// bytes, and the shader reads only the first seven registers.
struct material_constants {
    float base[4];
    float texture_factor[4];
    float sphere_factor[4];
    float toon_factor[4];
    float specular[4];
    float switches[4];
    float facing[4];
    float padding[4];
};

// The same light that the shader writes out in pixel_main; constants_of folds light_colour into
// base. Changing the light here without changing the shader would light the diffuse and the
// highlights differently.
const vec3 light_direction = normalize(vec3{-0.5f, -1.0f, 0.5f});
constexpr float light_colour = 154.0f / 255.0f;

// The floats go across in mat4's own order, and the shader reads them with mul(matrix, vector).
void copy_matrix(const mat4& m, float out[16]) { std::memcpy(out, m.m, sizeof m.m); }

// Draws through Direct3D 11 into an offscreen target and copies the result back to the CPU in
// resolve(). prepare() must succeed first, as make_d3d11_renderer requires. clear() and draw() do
// nothing until resize() has made the targets. The buffers of one model's indices and textures are
// kept between frames.
class d3d11_renderer final : public renderer {
public:
    // Takes ownership of the device, its context and the two loaded libraries.
    explicit d3d11_renderer(std::unique_ptr<device_set> set) : set_(std::move(set)) {}
    // The model's buffers and views go first, then every other COM object. The device and context
    // follow, and the libraries are freed last, because the code behind those objects lives in
    // them.
    ~d3d11_renderer() override {
        release_model();
        // COM objects first, then the libraries they live in.
        for (auto& v : shared_toon_views_) v.reset();
        white_view_.reset();
        input_layout_.reset(), vertex_shader_.reset(), pixel_shader_.reset();
        frame_buffer_.reset(), material_buffer_.reset();
        wrap_sampler_.reset(), wrap_nearest_sampler_.reset(), clamp_sampler_.reset();
        blend_.reset(), depth_state_.reset(), cull_back_.reset(), cull_front_.reset();
        release_targets();
        set_->context.reset();
        set_->device.reset();
        if (set_->compiler) FreeLibrary(set_->compiler);
        if (set_->d3d11) FreeLibrary(set_->d3d11);
    }

    // Shaders, states and the fixed textures; false when any cannot be made.
    bool prepare(std::string& why);

    bool resize(int width, int height, int samples) override;
    void clear(colour c) override;
    void draw(const draw_model& model, const camera& view) override;
    const bgra_image& resolve() override;
    // Reports the whole picture, (0, 0) to width_ by height_, as changed after every draw.
    pixel_rect changed_area() const override { return {0, 0, width_, height_}; }
    // Only the model whose buffers are held is released; releasing any other model_data leaves
    // them in place.
    void release_model(const model_data& data) override {
        if (model_ == &data) release_model();
    }
    // One level per texture: 1, 2 and 3 are drawn alike.
    void set_texture_quality(int quality) override { texture_quality_ = quality; }

private:
    // The steps of draw().
    bool upload_indices(const model_data& data);
    bool upload_vertices(const skinned_mesh& mesh);
    void set_frame_constants(const draw_model& model, const camera& view);
    void bind_pipeline();
    void draw_materials(const draw_model& model);

    // Looks up the view cached for this image, keyed by the image's address.
    ID3D11ShaderResourceView* texture_view(const image* picture);
    // Makes an immutable single-level texture; an empty pointer when the image is unusable.
    com<ID3D11ShaderResourceView> make_texture(const image& picture);
    // The GPU copies of the drawn model's indices and pictures.
    void release_model() {
        texture_views_.clear();
        index_buffer_.reset();
        vertex_buffer_.reset();
        model_ = nullptr;
        index_count_ = vertex_capacity_ = 0;
    }
    // Drops every per-size target; resize() makes them again.
    void release_targets() {
        target_view_.reset(), target_.reset(), depth_view_.reset(), depth_.reset(), resolved_.reset(), staging_.reset();
    }

    // Owns the device, its context and both libraries; the destructor frees the libraries after
    // everything else.
    std::unique_ptr<device_set> set_;
    int width_ = 0, height_ = 0, samples_ = 1;
    // target_ and depth_ carry the sample count. resolved_ exists only when samples_ > 1. staging_
    // is the single-sample copy that the CPU can read.
    com<ID3D11Texture2D> target_, depth_, resolved_, staging_;
    com<ID3D11RenderTargetView> target_view_;
    com<ID3D11DepthStencilView> depth_view_;
    com<ID3D11VertexShader> vertex_shader_;
    com<ID3D11PixelShader> pixel_shader_;
    com<ID3D11InputLayout> input_layout_;
    com<ID3D11Buffer> frame_buffer_, material_buffer_, vertex_buffer_, index_buffer_;
    com<ID3D11SamplerState> wrap_sampler_, wrap_nearest_sampler_, clamp_sampler_;
    // 0 picks the point sampler in bind_pipeline; 1, 2 and 3 all pick the linear one.
    int texture_quality_ = default_texture_quality;  // see texture_quality() in modelkit_render.h
    com<ID3D11BlendState> blend_;
    com<ID3D11DepthStencilState> depth_state_;
    com<ID3D11RasterizerState> cull_back_, cull_front_;
    com<ID3D11ShaderResourceView> white_view_;
    // Index i holds make_shared_toon(i), chosen by mat.toon when a material uses the shared toons.
    com<ID3D11ShaderResourceView> shared_toon_views_[10];
    // Failed uploads are cached too, as empty views, so a bad picture is not tried again each
    // frame.
    std::map<const image*, com<ID3D11ShaderResourceView>> texture_views_;
    // Compared by address in upload_indices to decide whether the index buffer can be kept.
    const model_data* model_ = nullptr;  // whose indices and textures are on the GPU
    // index_count_ is the count uploaded for model_. vertex_capacity_ counts vertices, at 32 bytes
    // each, not bytes.
    std::size_t index_count_ = 0, vertex_capacity_ = 0;
    // The CPU copy handed out by resolve(); resize() sizes it and fills it with zeros.
    bgra_image output_;
};

// Compiles both stages, then makes the constant buffers, the samplers, the states and the fixed
// textures. Any failure leaves why set and returns false.
bool d3d11_renderer::prepare(std::string& why) {
    ID3D11Device* device = set_->device.get();
    // The length passed leaves out the string's terminating null. The compiler's messages, when it
    // gives any, are appended to why.
    auto compile = [&](const char* entry, const char* profile, com<ID3DBlob>& code) {
        com<ID3DBlob> errors;
        HRESULT hr = set_->compile(shader_source, sizeof shader_source - 1, "modelkit", nullptr, nullptr, entry,
                                   profile, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), errors.put());
        if (FAILED(hr)) {
            why = std::string("the shader ") + entry + " does not compile";
            if (errors)
                why +=
                    ": " + std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
            return false;
        }
        return true;
    };
    com<ID3DBlob> vs, ps;
    // Shader model 4.0 profiles, which feature level 10_0 devices run; make_device accepts devices
    // from 10_0 up.
    if (!compile("vertex_main", "vs_4_0", vs) || !compile("pixel_main", "ps_4_0", ps)) return false;
    // Offsets 0, 12 and 24 in a 32-byte vertex must match what upload_vertices writes and the
    // stride set in bind_pipeline.
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    if (FAILED(
            device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, vertex_shader_.put())) ||
        FAILED(device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, pixel_shader_.put())) ||
        FAILED(
            device->CreateInputLayout(layout, 3, vs->GetBufferPointer(), vs->GetBufferSize(), input_layout_.put()))) {
        why = "the shaders cannot be made";
        return false;
    }
    // Dynamic and writable by the CPU, because both are rewritten with WRITE_DISCARD every frame
    // and every material pass.
    auto constant_buffer = [&](UINT size, com<ID3D11Buffer>& buffer) {
        D3D11_BUFFER_DESC d{};
        d.ByteWidth = size;
        d.Usage = D3D11_USAGE_DYNAMIC;
        d.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        return SUCCEEDED(device->CreateBuffer(&d, nullptr, buffer.put()));
    };
    // Trilinear and wrapping, for the model's own textures, whose coordinates may run past 0 to 1.
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    sampler.MaxLOD = D3D11_FLOAT32_MAX;
    bool ok = constant_buffer(sizeof(frame_constants), frame_buffer_) &&
              constant_buffer(sizeof(material_constants), material_buffer_) &&
              SUCCEEDED(device->CreateSamplerState(&sampler, wrap_sampler_.put()));
    // Texture quality 0: the model's textures texel by texel.
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    ok = ok && SUCCEEDED(device->CreateSamplerState(&sampler, wrap_nearest_sampler_.put()));
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    // Clamping for the sphere and toon lookups, whose coordinates reach exactly 0 and 1. Wrapping
    // there would mix in texels from the opposite edge.
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    ok = ok && SUCCEEDED(device->CreateSamplerState(&sampler, clamp_sampler_.put()));
    // Colour blends by the source alpha; the picture's alpha gathers how much
    // of each pixel the model covers (0 where the clear colour is left).
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0].BlendEnable = TRUE;
    blend.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    blend.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    // Alpha gathers coverage. After a clear it is 0, a 0.5 source makes it 0.5, and a second 0.5
    // over that makes 0.5 + 0.5 * 0.5 = 0.75.
    blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    ok = ok && SUCCEEDED(device->CreateBlendState(&blend, blend_.put()));
    // Cleared to 1.0 and tested with LESS, so a pixel that writes depth 1.0 (a transparent texel)
    // never passes.
    D3D11_DEPTH_STENCIL_DESC depth{};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS;
    ok = ok && SUCCEEDED(device->CreateDepthStencilState(&depth, depth_state_.put()));
    // Front faces run clockwise on the screen, as in the software renderer.
    D3D11_RASTERIZER_DESC raster{};
    raster.FillMode = D3D11_FILL_SOLID;
    raster.CullMode = D3D11_CULL_BACK;
    raster.FrontCounterClockwise = FALSE;
    raster.DepthClipEnable = TRUE;
    // Lets the rasterizer use the target's samples for anti-aliasing along the triangle edges.
    raster.MultisampleEnable = TRUE;
    ok = ok && SUCCEEDED(device->CreateRasterizerState(&raster, cull_back_.put()));
    // Used for the back pass of double-sided materials: front faces are culled so that only the
    // back faces are drawn.
    raster.CullMode = D3D11_CULL_FRONT;
    ok = ok && SUCCEEDED(device->CreateRasterizerState(&raster, cull_front_.put()));
    // A 1x1 white texture is bound in any slot whose picture is missing, so all three slots always
    // hold a view; the switches keep it out of the colour.
    image white;
    white.width = white.height = 1;
    white.rgba = {255, 255, 255, 255};
    white_view_ = make_texture(white);
    ok = ok && white_view_;
    // The loop stops at the first shared toon that cannot be made, and prepare then fails.
    for (int i = 0; i < 10 && ok; ++i) {
        shared_toon_views_[i] = make_texture(make_shared_toon(i));
        ok = static_cast<bool>(shared_toon_views_[i]);
    }
    if (!ok) why = "Direct3D states or textures cannot be made";
    return ok;
}

// An image of 2x2 needs at least 16 bytes of rgba. Non-positive sizes or shorter data give an
// empty view, which callers treat as no texture.
com<ID3D11ShaderResourceView> d3d11_renderer::make_texture(const image& picture) {
    com<ID3D11ShaderResourceView> view;
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() < static_cast<std::size_t>(picture.width) * picture.height * 4)
        return view;
    D3D11_TEXTURE2D_DESC d{};
    d.Width = static_cast<UINT>(picture.width);
    d.Height = static_cast<UINT>(picture.height);
    d.MipLevels = d.ArraySize = 1;  // one level: the software renderer filters without mipmaps too
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_IMMUTABLE;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // Rows are width * 4 bytes apart in the image's data; the slice pitch is not used for a 2D
    // texture.
    D3D11_SUBRESOURCE_DATA data{picture.rgba.data(), static_cast<UINT>(picture.width * 4), 0};
    com<ID3D11Texture2D> texture;
    // The view keeps the texture alive after the local pointer is released. If the view cannot be
    // made, it stays empty.
    if (SUCCEEDED(set_->device->CreateTexture2D(&d, &data, texture.put())))
        set_->device->CreateShaderResourceView(texture.get(), nullptr, view.put());
    return view;
}

// A null image or one with no width gives no view. Otherwise the view is made once, on first use,
// and reused until release_model().
ID3D11ShaderResourceView* d3d11_renderer::texture_view(const image* picture) {
    if (!picture || picture->width <= 0) return nullptr;
    auto found = texture_views_.find(picture);
    if (found == texture_views_.end()) found = texture_views_.emplace(picture, make_texture(*picture)).first;
    return found->second.get();
}

// Sizes above 8192 on either side are refused, and a sample count outside 1, 2, 4, 8 and 16
// becomes 4.
bool d3d11_renderer::resize(int width, int height, int samples) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8 && samples != 16) samples = 4;
    ID3D11Device* device = set_->device.get();
    // The most samples the device offers up to the number asked for.
    while (samples > 1) {
        UINT quality = 0;
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, static_cast<UINT>(samples),
                                                            &quality)) &&
            quality > 0)
            break;
        samples /= 2;
    }
    // The old targets are dropped first. On failure they are all dropped again, so clear() and
    // draw() do nothing and resolve() returns the old output_.
    release_targets();
    D3D11_TEXTURE2D_DESC d{};
    d.Width = static_cast<UINT>(width);
    d.Height = static_cast<UINT>(height);
    d.MipLevels = d.ArraySize = 1;
    d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc.Count = static_cast<UINT>(samples);
    d.Usage = D3D11_USAGE_DEFAULT;
    d.BindFlags = D3D11_BIND_RENDER_TARGET;
    bool ok = SUCCEEDED(device->CreateTexture2D(&d, nullptr, target_.put())) &&
              SUCCEEDED(device->CreateRenderTargetView(target_.get(), nullptr, target_view_.put()));
    // The depth target must have the colour target's size and sample count to be bound with it.
    D3D11_TEXTURE2D_DESC z = d;
    z.Format = DXGI_FORMAT_D32_FLOAT;
    z.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    ok = ok && SUCCEEDED(device->CreateTexture2D(&z, nullptr, depth_.put())) &&
         SUCCEEDED(device->CreateDepthStencilView(depth_.get(), nullptr, depth_view_.put()));
    // Single-sample and unbound: ResolveSubresource writes into resolved_, and staging_ receives
    // the copy the CPU reads.
    D3D11_TEXTURE2D_DESC r = d;
    r.SampleDesc.Count = 1;
    r.BindFlags = 0;
    // With one sample there is nothing to resolve, and target_ is copied straight to staging_.
    if (samples > 1) ok = ok && SUCCEEDED(device->CreateTexture2D(&r, nullptr, resolved_.put()));
    r.Usage = D3D11_USAGE_STAGING;
    r.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ok = ok && SUCCEEDED(device->CreateTexture2D(&r, nullptr, staging_.put()));
    if (!ok) {
        release_targets();
        return false;
    }
    // The sizes are stored only once every target exists; the samples stored are those the device
    // accepted, not those asked for.
    width_ = width, height_ = height, samples_ = samples;
    output_.width = width, output_.height = height;
    output_.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    return true;
}

// Alpha is cleared to 0 so that the picture's alpha shows what the model covered. Depth is cleared
// to 1.0, the far end.
void d3d11_renderer::clear(colour c) {
    if (!target_view_) return;
    const float value[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 0.0f};
    set_->context->ClearRenderTargetView(target_view_.get(), value);
    set_->context->ClearDepthStencilView(depth_view_.get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
}

// A draw in four steps: the posed mesh uploaded, the frame's constants set,
// the pipeline bound, then the materials drawn in order.
void d3d11_renderer::draw(const draw_model& model, const camera& view) {
    if (!model.data || !model.mesh || !target_view_) return;
    const model_data& data = *model.data;
    const skinned_mesh& mesh = *model.mesh;
    const std::size_t n = data.vertices.size();
    // Skinned arrays must each match the model's vertex count; an empty model draws nothing.
    if (mesh.positions.size() != n || mesh.normals.size() != n || mesh.uvs.size() != n || n == 0) return;
    if (!upload_indices(data) || !upload_vertices(mesh)) return;
    set_frame_constants(model, view);
    bind_pipeline();
    draw_materials(model);
}

// The model's indices and textures stay on the GPU until another model comes.
bool d3d11_renderer::upload_indices(const model_data& data) {
    // Only the address and the count are compared, so indices rewritten in place with the same
    // count keep the buffer already uploaded.
    if (model_ == &data && index_count_ == data.indices.size()) return true;
    release_model();
    // With no indices the model is released and the draw is skipped.
    if (data.indices.empty()) return false;
    const std::size_t n = data.vertices.size();
    std::vector<std::uint32_t> indices(data.indices.begin(), data.indices.end());
    // With 100 vertices, corner 250 becomes 0. The buffer stays in range, and a triangle with two
    // such corners has no area.
    for (auto& i : indices)
        if (i >= n) i = 0;  // out-of-range corners collapse the triangle
    D3D11_BUFFER_DESC d{};
    // Four bytes per index, matching DXGI_FORMAT_R32_UINT in bind_pipeline.
    d.ByteWidth = static_cast<UINT>(indices.size() * 4);
    d.Usage = D3D11_USAGE_IMMUTABLE;
    d.BindFlags = D3D11_BIND_INDEX_BUFFER;
    D3D11_SUBRESOURCE_DATA init{indices.data(), 0, 0};
    if (FAILED(set_->device->CreateBuffer(&d, &init, index_buffer_.put()))) return false;
    // model_ is set only after the buffer is made, so a failed upload is retried on the next draw.
    model_ = &data;
    index_count_ = data.indices.size();
    return true;
}

// This frame's posed vertices: position, normal and texture coordinates, 32
// bytes each, into a buffer that grows with the largest model drawn.
bool d3d11_renderer::upload_vertices(const skinned_mesh& mesh) {
    // The buffer only grows. After a 5000-vertex model, a 3000-vertex one reuses its 160000 bytes,
    // and only the first 3000 vertices are written.
    const std::size_t n = mesh.positions.size();
    if (vertex_capacity_ < n) {
        D3D11_BUFFER_DESC d{};
        d.ByteWidth = static_cast<UINT>(n * 32);
        d.Usage = D3D11_USAGE_DYNAMIC;
        d.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(set_->device->CreateBuffer(&d, nullptr, vertex_buffer_.put()))) return false;
        vertex_capacity_ = n;
    }
    ID3D11DeviceContext* context = set_->context.get();
    D3D11_MAPPED_SUBRESOURCE mapped;
    // WRITE_DISCARD hands out fresh memory, so the GPU can still read the previous frame's
    // vertices while these are written.
    if (FAILED(context->Map(vertex_buffer_.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
    float* out = static_cast<float*>(mapped.pData);
    for (std::size_t i = 0; i < n; ++i, out += 8) {
        out[0] = mesh.positions[i].x, out[1] = mesh.positions[i].y, out[2] = mesh.positions[i].z;
        out[3] = mesh.normals[i].x, out[4] = mesh.normals[i].y, out[5] = mesh.normals[i].z;
        out[6] = mesh.uvs[i].x, out[7] = mesh.uvs[i].y;
    }
    context->Unmap(vertex_buffer_.get(), 0);
    return true;
}

// The placement, view and projection, and the eye for the highlights.
void d3d11_renderer::set_frame_constants(const draw_model& model, const camera& view) {
    // The world matrix places and turns the model. world_view_projection applies world, then the
    // camera's view, then the projection for the current target size. view goes up separately so
    // that the shader can turn normals into view space for the sphere lookup.
    ID3D11DeviceContext* context = set_->context.get();
    frame_constants frame{};
    const mat4 world = mat4_rigid(model.position, quat_from_euler(model.rotation));
    const mat4 view_matrix = look_at(view.position, view.target);
    copy_matrix(perspective(view, width_, height_) * view_matrix * world, frame.world_view_projection);
    copy_matrix(world, frame.world);
    copy_matrix(view_matrix, frame.view);
    frame.eye[0] = view.position.x, frame.eye[1] = view.position.y, frame.eye[2] = view.position.z;
    D3D11_MAPPED_SUBRESOURCE mapped;
    // If the map fails, the previous frame's constants stay in the buffer.
    if (SUCCEEDED(context->Map(frame_buffer_.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        std::memcpy(mapped.pData, &frame, sizeof frame);
        context->Unmap(frame_buffer_.get(), 0);
    }
}

// Targets, viewport, blending, depth, the mesh, the shaders and their
// constants and samplers: everything but what changes per material.
void d3d11_renderer::bind_pipeline() {
    // Everything here stays bound for all of draw_materials; only the textures, the material
    // constants and the culling state change per material.
    ID3D11DeviceContext* context = set_->context.get();
    ID3D11RenderTargetView* targets[] = {target_view_.get()};
    context->OMSetRenderTargets(1, targets, depth_view_.get());
    // The viewport covers the whole target, with depth from 0 to 1.
    D3D11_VIEWPORT viewport{0, 0, static_cast<float>(width_), static_cast<float>(height_), 0, 1};
    context->RSSetViewports(1, &viewport);
    const float blend_factor[4] = {0, 0, 0, 0};
    // The blend factor is not read, because the blend state uses the source alpha; the sample mask
    // lets every sample be written.
    context->OMSetBlendState(blend_.get(), blend_factor, 0xFFFFFFFF);
    context->OMSetDepthStencilState(depth_state_.get(), 0);
    context->IASetInputLayout(input_layout_.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer* vertex_buffers[] = {vertex_buffer_.get()};
    const UINT stride = 32, offset = 0;
    context->IASetVertexBuffers(0, 1, vertex_buffers, &stride, &offset);
    context->IASetIndexBuffer(index_buffer_.get(), DXGI_FORMAT_R32_UINT, 0);
    context->VSSetShader(vertex_shader_.get(), nullptr, 0);
    context->PSSetShader(pixel_shader_.get(), nullptr, 0);
    // The frame buffer goes in slot b0 and the material buffer in b1, matching the registers of
    // the shader's two cbuffers.
    ID3D11Buffer* buffers[] = {frame_buffer_.get(), material_buffer_.get()};
    context->VSSetConstantBuffers(0, 2, buffers);
    context->PSSetConstantBuffers(0, 2, buffers);
    // The model's texture reads the wrapping sampler, spheres and toons the clamping one.
    ID3D11SamplerState* samplers[] = {texture_quality_ == 0 ? wrap_nearest_sampler_.get() : wrap_sampler_.get(),
                                      clamp_sampler_.get()};
    // Slots s0 and s1 match the shader's wrapped and clamped samplers.
    context->PSSetSamplers(0, 2, samplers);
}

// The shading constants of one material's values this frame.
material_constants constants_of(const material_values& v) {
    // Base is diffuse times the light plus ambient, clamped: diffuse 0.8 and ambient 0.5 give 0.8
    // * 154 / 255 + 0.5 ≈ 0.98. The switches and facing stay 0 for draw_materials to fill.
    material_constants m{};
    m.base[0] = std::clamp(v.diffuse.x * light_colour + v.ambient.x, 0.0f, 1.0f);
    m.base[1] = std::clamp(v.diffuse.y * light_colour + v.ambient.y, 0.0f, 1.0f);
    m.base[2] = std::clamp(v.diffuse.z * light_colour + v.ambient.z, 0.0f, 1.0f);
    m.base[3] = std::clamp(v.diffuse.w, 0.0f, 1.0f);
    const vec4 factors[3] = {v.texture_factor, v.sphere_factor, v.toon_factor};
    float* factor_out[3] = {m.texture_factor, m.sphere_factor, m.toon_factor};
    for (int k = 0; k < 3; ++k)
        factor_out[k][0] = factors[k].x, factor_out[k][1] = factors[k].y, factor_out[k][2] = factors[k].z,
        factor_out[k][3] = factors[k].w;
    m.specular[0] = v.specular.x, m.specular[1] = v.specular.y, m.specular[2] = v.specular.z;
    m.specular[3] = v.specular_power;
    return m;
}

// The materials in the model's order, each with its pictures and constants;
// a material's back faces (double-sided only) before its front faces.
void d3d11_renderer::draw_materials(const draw_model& model) {
    // Each material covers the next index_count indices, in order. first runs through them, so
    // every material's range starts where the previous one ended.
    const model_data& data = *model.data;
    const skinned_mesh& mesh = *model.mesh;
    ID3D11DeviceContext* context = set_->context.get();
    auto texture_of = [&](std::int32_t i) -> const image* {
        if (!model.textures || i < 0 || static_cast<std::size_t>(i) >= model.textures->size()) return nullptr;
        const image* picture = (*model.textures)[static_cast<std::size_t>(i)];
        return picture && picture->width > 0 ? picture : nullptr;
    };
    std::size_t first = 0;
    for (std::size_t mi = 0; mi < data.materials.size(); ++mi) {
        const material& mat = data.materials[mi];
        // A negative count counts as 0.
        std::size_t count = static_cast<std::size_t>(std::max(0, mat.index_count));
        // A range that runs past the indices ends the draw, so that material and all after it are
        // skipped.
        if (first + count > data.indices.size()) break;
        material_values fallback{mat.diffuse, mat.specular,   mat.specular_power,
                                 mat.ambient, mat.edge_color, mat.edge_size};
        // The mesh's per-frame values are used when present; otherwise the material's own values.
        const material_values& v = mi < mesh.materials.size() ? mesh.materials[mi] : fallback;
        // Only whole triangles are drawn: a count of 10 draws 9, but first still advances by 10.
        std::size_t drawn = count - count % 3;
        // Fully transparent materials, and those without a whole triangle, are skipped, though
        // their indices are still counted.
        if (v.diffuse.w <= 0 || drawn == 0) {
            first += count;
            continue;
        }
        material_constants m = constants_of(v);
        ID3D11ShaderResourceView* picture = texture_view(texture_of(mat.texture));
        ID3D11ShaderResourceView* sphere = nullptr;
        // A sphere picture is used only in the multiply and add modes.
        if (mat.sphere == sphere_mode::multiply || mat.sphere == sphere_mode::add)
            sphere = texture_view(texture_of(mat.sphere_texture));
        // A shared toon takes index 0 to 9 from the fixed set; any other value gives no toon.
        // Otherwise mat.toon indexes the model's own textures.
        ID3D11ShaderResourceView* toon =
            mat.shared_toon ? (mat.toon >= 0 && mat.toon < 10 ? shared_toon_views_[mat.toon].get() : nullptr)
                            : texture_view(texture_of(mat.toon));
        m.switches[0] = picture ? 1.0f : 0.0f;
        m.switches[1] = sphere && mat.sphere == sphere_mode::multiply ? 1.0f : 0.0f;
        m.switches[2] = sphere && mat.sphere == sphere_mode::add ? 1.0f : 0.0f;
        m.switches[3] = toon ? 1.0f : 0.0f;
        ID3D11ShaderResourceView* views[] = {picture ? picture : white_view_.get(), sphere ? sphere : white_view_.get(),
                                             toon ? toon : white_view_.get()};
        context->PSSetShaderResources(0, 3, views);
        bool double_sided = (mat.flags & material_double_sided) != 0;
        // Double-sided materials draw the back faces first (pass 0: front culled, facing -1) and
        // then the front faces (pass 1), so the front is blended over the back. Single-sided
        // materials run pass 1 only.
        for (int pass = double_sided ? 0 : 1; pass < 2; ++pass) {
            m.facing[0] = pass == 0 ? -1.0f : 1.0f;
            D3D11_MAPPED_SUBRESOURCE mapped;
            // If the constants cannot be written, the material's remaining passes are skipped
            // rather than drawn with stale values.
            if (FAILED(context->Map(material_buffer_.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) break;
            std::memcpy(mapped.pData, &m, sizeof m);
            context->Unmap(material_buffer_.get(), 0);
            context->RSSetState(pass == 0 ? cull_front_.get() : cull_back_.get());
            // The draw starts at index first; the base vertex is 0 because the indices address the
            // whole vertex buffer.
            context->DrawIndexed(static_cast<UINT>(drawn), static_cast<UINT>(first), 0);
        }
        first += count;
    }
}

const bgra_image& d3d11_renderer::resolve() {
    // Without targets the last output_ is returned as it is.
    if (!staging_) return output_;
    ID3D11DeviceContext* context = set_->context.get();
    if (samples_ > 1) {
        context->ResolveSubresource(resolved_.get(), 0, target_.get(), 0, DXGI_FORMAT_B8G8R8A8_UNORM);
        context->CopyResource(staging_.get(), resolved_.get());
    } else {
        context->CopyResource(staging_.get(), target_.get());
    }
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Mapping for reading waits for the GPU to finish the frame; if it fails, the previous output_
    // is returned.
    if (FAILED(context->Map(staging_.get(), 0, D3D11_MAP_READ, 0, &mapped))) return output_;
    // RowPitch may exceed width * 4, so rows are copied one by one into the tightly packed
    // output_.
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(mapped.pData) + static_cast<std::size_t>(y) * mapped.RowPitch);
        std::uint32_t* out = &output_.pixels[static_cast<std::size_t>(y) * width_];
        std::memcpy(out, row, static_cast<std::size_t>(width_) * 4);
    }
    context->Unmap(staging_.get(), 0);
    return output_;
}

}  // namespace

// Fills the report with the adapter's name and numbers, and with whether the device draws in
// software. A software device is still returned; make_renderer decides whether to keep it.
std::unique_ptr<renderer> make_d3d11_renderer(renderer_report* report) {
    renderer_report local;
    renderer_report& r = report ? *report : local;
    auto set = std::make_unique<device_set>();
    if (!d3d11::make_device(*set, r.why)) {
        // No renderer owns the libraries yet, so they are freed here; after this point the
        // renderer's destructor frees them.
        if (set->compiler) FreeLibrary(set->compiler);
        if (set->d3d11) FreeLibrary(set->d3d11);
        return nullptr;
    }
    if (set->have_adapter) {
        r.adapter = d3d11::narrow(set->adapter.Description);
        r.vendor = set->adapter.VendorId;
        r.device = set->adapter.DeviceId;
    }
    std::string how;
    r.software_device = d3d11::software_device(*set, how);
    // why holds how the software device was seen, unless prepare() fails and replaces it.
    if (r.software_device) r.why = how;
    auto made = std::make_unique<d3d11_renderer>(std::move(set));
    std::string why;
    // On failure made is destroyed, which also releases the device and frees the libraries.
    if (!made->prepare(why)) {
        r.why = why;
        return nullptr;
    }
    r.gpu = true;
    return made;
}

}  // namespace modelkit
