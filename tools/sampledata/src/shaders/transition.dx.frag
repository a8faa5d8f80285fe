// Transition shader: blends the captured screen with the scene by the progress.
Texture2D sceneTexture;
SamplerState sceneSampler;
float progress;

float4 main(float2 uv : TEXCOORD0) : COLOR
{
    float4 c = sceneTexture.Sample(sceneSampler, uv);
    return float4(c.rgb, c.a * progress);
}
