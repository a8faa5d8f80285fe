// Screen shader: draws the scene unchanged.
Texture2D sceneTexture;
SamplerState sceneSampler;

float4 main(float2 uv : TEXCOORD0) : COLOR
{
    return sceneTexture.Sample(sceneSampler, uv);
}
