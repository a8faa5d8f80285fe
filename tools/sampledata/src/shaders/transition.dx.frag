// Transition shader: an item dissolves through the noise in the order of the control ramp, with a
// soft border. u_trans_ratio runs from 1 (whole) to 0 (gone); u_min_pos and u_pos_scale map the
// screen (fractions, y up) onto the item's rectangle.
float4x4 WorldViewProj;
float2 u_min_pos;
float2 u_pos_scale;
float u_trans_ratio;
float u_border_factor;
float u_noise_amp;
float u_recip_screen_width;
float u_recip_screen_height;

Texture2D itemTexture;
Texture2D noiseTexture;
Texture2D controlTexture;
SamplerState itemSampler : register(s0);
SamplerState noiseSampler : register(s1);
SamplerState controlSampler : register(s2);

struct VS_OUT {
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
    float2 screen : TEXCOORD1;
};

VS_OUT vs_main(float3 pos : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.pos = mul(float4(pos, 1.0), WorldViewProj);
    o.color = color;
    o.uv = uv;
    o.screen = o.pos.xy / o.pos.w * 0.5 + 0.5;
    return o;
}

float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0, float2 screen : TEXCOORD1) : COLOR0
{
    float4 texel = itemTexture.Sample(itemSampler, uv);
    float2 local = (screen - u_min_pos) * u_pos_scale;
    // The noise tiles every 128 screen pixels.
    float2 noiseUV = screen / float2(u_recip_screen_width, u_recip_screen_height) / 128.0;
    float noise = (noiseTexture.Sample(noiseSampler, noiseUV).r - 0.5) * u_noise_amp;
    float order = controlTexture.Sample(controlSampler, local).r + noise * 0.25;
    float keep = min(max((u_trans_ratio * (1.0 + 1.0 / u_border_factor) - order) * u_border_factor, 0.0), 1.0);
    float4 result = texel * color;
    result.a *= keep;
    return result;
}
