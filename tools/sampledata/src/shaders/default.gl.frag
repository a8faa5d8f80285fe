// Screen shader: draws the frame unchanged.
uniform sampler2D sceneTexture;

void main()
{
    vec4 texel = texture2D(sceneTexture, gl_TexCoord[0].st);
    gl_FragColor = texel * gl_Color;
}
