// Screen shader: draws the frame unchanged.
float4x4 WorldViewProj;

Texture2D sceneTexture;
SamplerState sceneSampler : register(s0);

struct VS_OUT {
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

VS_OUT vs_main(float3 pos : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.pos = mul(float4(pos, 1.0), WorldViewProj);
    o.color = color;
    o.uv = uv;
    return o;
}

float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float4 texel = sceneTexture.Sample(sceneSampler, uv);
    return texel * color;
}
