// Screen shader: draws the scene unchanged.
uniform sampler2D sceneTexture;

void main()
{
    gl_FragColor = texture2D(sceneTexture, gl_TexCoord[0].st);
}
