// Transition shader: blends the captured screen with the scene by the progress.
uniform sampler2D sceneTexture;
uniform float progress;

void main()
{
    vec4 c = texture2D(sceneTexture, gl_TexCoord[0].st);
    gl_FragColor = vec4(c.rgb, c.a * progress);
}
