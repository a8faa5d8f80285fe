// Transition shader: an item dissolves through the noise in the order of the control ramp, with a
// soft border. u_trans_ratio runs from 1 (whole) to 0 (gone); u_min_pos and u_pos_scale map the
// screen (fractions, y up) onto the item's rectangle.
uniform sampler2D itemTexture;
uniform sampler2D noiseTexture;
uniform sampler2D controlTexture;
uniform vec2 u_min_pos;
uniform vec2 u_pos_scale;
uniform float u_trans_ratio;
uniform float u_border_factor;
uniform float u_noise_amp;
uniform float u_recip_screen_width;
uniform float u_recip_screen_height;

void main()
{
    vec4 texel = texture2D(itemTexture, gl_TexCoord[0].st);
    vec2 screen = gl_FragCoord.xy * vec2(u_recip_screen_width, u_recip_screen_height);
    vec2 local = (screen - u_min_pos) * u_pos_scale;
    // The noise tiles every 128 screen pixels.
    float noise = (texture2D(noiseTexture, gl_FragCoord.xy / 128.0).r - 0.5) * u_noise_amp;
    float order = texture2D(controlTexture, local).r + noise * 0.25;
    float keep = clamp((u_trans_ratio * (1.0 + 1.0 / u_border_factor) - order) * u_border_factor, 0.0, 1.0);
    vec4 result = texel * gl_Color;
    gl_FragColor = vec4(result.rgb, result.a * keep);
}
