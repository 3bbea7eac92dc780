<?xml version="1.0" encoding="UTF-8"?>
<!--
The Blur Fade transition's programs. Texture coordinates are rectangle
coordinates in pixels of picture A. Pass 1 blurs A with nine taps spread
over maxBlurScale x t pixels (no blur at t = 0); pass 2 fades from the
blurred A (samplerB) to B (samplerA) by t.
The vertex stage and the fragment stages' head come from textured_quad.glsl.
-->
<programs>
<program name="blur9" head="rectangle_head"><![CDATA[
uniform sampler2DRect samplerA;
uniform vec2 offsets[9];
uniform float maxBlurScale;
uniform float t;
void main()
{
	vec2 at = gl_TexCoord[0].xy;
	float spread = maxBlurScale * t;
	vec4 sum = vec4(0.0);
	for (int i = 0; i < 9; i++)
		sum += texture2DRect(samplerA, at + offsets[i] * spread);
	gl_FragColor = sum / 9.0;
}
]]></program>
<program name="blur9_2nd" head="rectangle_head"><![CDATA[
uniform sampler2DRect samplerA;
uniform sampler2DRect samplerB;
uniform vec2 offsets[9];
uniform float maxBlurScale;
uniform float t;
void main()
{
	vec2 at = gl_TexCoord[0].xy;
	gl_FragColor = mix(texture2DRect(samplerB, at), texture2DRect(samplerA, at), t);
}
]]></program>
</programs>
