<?xml version="1.0" encoding="UTF-8"?>
<!--
The filter library's programs. Texture coordinates are output pixels:
the quad covers (0, 0) to (width, height) and every picture lies at the
origin unscaled, so a picture's texel (x, y) falls on output pixel (x, y).
Pictures are rectangle textures of straight (not premultiplied) colour.
The vertex stage and the fragment stages' head come from textured_quad.glsl.
-->
<programs>
<program name="CIColorControls" head="rectangle_head"><![CDATA[
uniform sampler2DRect inputImage;
uniform float inputSaturation;
uniform float inputBrightness;
uniform float inputContrast;
void main()
{
	vec4 c = texture2DRect(inputImage, gl_TexCoord[0].xy);
	float luma = dot(c.rgb, vec3(0.2125, 0.7154, 0.0721));
	vec3 rgb = mix(vec3(luma), c.rgb, inputSaturation) + inputBrightness;
	rgb = (rgb - 0.5) * inputContrast + 0.5;
	gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), c.a);
}
]]></program>
<!--
One direction of the separable Gaussian. The drawer gives the weights
(sigma = inputRadius, out to 3 sigma, normalised): the centre's, and
pairs of neighbouring taps read through the linear filter as one fetch
each side, at taps[i].x pixels with weight taps[i].y. The picture drawn
may be smaller or larger than the one read: sourceScale maps a pixel
drawn onto the picture read (offsets are in pixels read).
-->
<program name="CIGaussianBlur" head="rectangle_head"><![CDATA[
uniform sampler2DRect inputImage;
uniform vec2 direction;
uniform float centre;
uniform float tapCount;
uniform vec2 taps[160];
uniform vec2 sourceScale;
void main()
{
	vec2 at = gl_TexCoord[0].xy * sourceScale;
	vec4 sum = centre * texture2DRect(inputImage, at);
	for (int i = 0; i < 160; i++) {
		if (float(i) >= tapCount)
			break;
		vec2 step = direction * taps[i].x;
		sum += taps[i].y * (texture2DRect(inputImage, at + step) + texture2DRect(inputImage, at - step));
	}
	gl_FragColor = sum;
}
]]></program>
<program name="CISepiaTone" head="rectangle_head"><![CDATA[
uniform sampler2DRect inputImage;
uniform float inputIntensity;
void main()
{
	vec4 c = texture2DRect(inputImage, gl_TexCoord[0].xy);
	vec3 sepia = vec3(dot(c.rgb, vec3(0.393, 0.769, 0.189)), dot(c.rgb, vec3(0.349, 0.686, 0.168)),
		dot(c.rgb, vec3(0.272, 0.534, 0.131)));
	gl_FragColor = vec4(clamp(mix(c.rgb, sepia, inputIntensity), 0.0, 1.0), c.a);
}
]]></program>
<!-- The hue turns by inputAngle in the chroma plane of YIQ. -->
<program name="CIHueAdjust" head="rectangle_head"><![CDATA[
uniform sampler2DRect inputImage;
uniform float inputAngle;
const mat3 kToYIQ = mat3(0.299, 0.595716, 0.211456, 0.587, -0.274453, -0.522591, 0.114, -0.321263, 0.311135);
const mat3 kToRGB = mat3(1.0, 1.0, 1.0, 0.9563, -0.2721, -1.1070, 0.6210, -0.6474, 1.7046);
void main()
{
	vec4 c = texture2DRect(inputImage, gl_TexCoord[0].xy);
	vec3 yiq = kToYIQ * c.rgb;
	float s = sin(inputAngle);
	float k = cos(inputAngle);
	yiq.yz = vec2(k * yiq.y - s * yiq.z, s * yiq.y + k * yiq.z);
	gl_FragColor = vec4(clamp(kToRGB * yiq, 0.0, 1.0), c.a);
}
]]></program>
<program name="CIDissolveTransition" head="rectangle_head"><![CDATA[
uniform sampler2DRect inputImage;
uniform sampler2DRect inputTargetImage;
uniform float inputTime;
void main()
{
	vec2 at = gl_TexCoord[0].xy;
	gl_FragColor = mix(texture2DRect(inputImage, at), texture2DRect(inputTargetImage, at), inputTime);
}
]]></program>
<!--
A band inputWidth wide sweeps along the direction inputAngle across the
extent: behind it B, ahead of it A, inside it a blend of the two veiled in
white up to inputOpacity at its middle. At time 0 the band lies wholly
before the extent, at time 1 wholly past it.
-->
<program name="CISwipeTransition" head="rectangle_head"><![CDATA[
uniform sampler2DRect inputImage;
uniform sampler2DRect inputTargetImage;
uniform float inputTime;
uniform float inputAngle;
uniform float inputWidth;
uniform float inputOpacity;
uniform vec2 extent;
void main()
{
	vec2 at = gl_TexCoord[0].xy;
	vec2 d = vec2(cos(inputAngle), sin(inputAngle));
	float first = min(0.0, d.x * extent.x) + min(0.0, d.y * extent.y);
	float last = max(0.0, d.x * extent.x) + max(0.0, d.y * extent.y);
	float width = max(inputWidth, 0.1);
	float edge = mix(first - width, last, inputTime);
	float k = clamp((dot(at, d) - edge) / width, 0.0, 1.0);
	vec4 c = mix(texture2DRect(inputTargetImage, at), texture2DRect(inputImage, at), k);
	float veil = k > 0.0 && k < 1.0 ? inputOpacity * (1.0 - abs(2.0 * k - 1.0)) : 0.0;
	gl_FragColor = mix(c, vec4(1.0), veil);
}
]]></program>
<!--
A sheet (A) rolls up around a cylinder of inputRadius whose axis is
perpendicular to the direction inputAngle; the roll starts at the far end
of that direction and moves back across the extent, uncovering B. Past the
axis the sheet lies flat again on top, back side up. The axis sits at the
far end at time 0 (nothing rolled) and one radius past the near end at
time 1 (all of the sheet gone). The shading image, read along its width by
the angle around the cylinder, lights the rolled part.
-->
<program name="CIPageCurlTransition" head="rectangle_head"><![CDATA[
uniform sampler2DRect inputImage;
uniform sampler2DRect inputTargetImage;
uniform sampler2DRect inputBacksideImage;
uniform sampler2DRect inputShadingImage;
uniform float inputTime;
uniform float inputAngle;
uniform float inputRadius;
uniform vec2 extent;
uniform vec2 shadingSize;
const float kPi = 3.14159265;

bool on_sheet(vec2 p)
{
	return all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, extent));
}

vec4 shaded(vec4 c, float angle)
{
	vec3 light = texture2DRect(inputShadingImage, vec2(angle / kPi * shadingSize.x, 0.5 * shadingSize.y)).rgb;
	return vec4(c.rgb * light, c.a);
}

vec4 back_side(vec2 p)
{
	vec4 c = texture2DRect(inputBacksideImage, p);
	return vec4(mix(c.rgb, vec3(1.0), 0.5), c.a);
}

void main()
{
	vec2 at = gl_TexCoord[0].xy;
	vec2 d = vec2(cos(inputAngle), sin(inputAngle));
	float first = min(0.0, d.x * extent.x) + min(0.0, d.y * extent.y);
	float last = max(0.0, d.x * extent.x) + max(0.0, d.y * extent.y);
	float r = max(inputRadius, 0.01);
	float axis = mix(last, first - r - 1.0, inputTime);
	float x = dot(at, d) - axis;
	if (x > r) {
		gl_FragColor = texture2DRect(inputTargetImage, at);
	} else if (x >= 0.0) {
		float under = asin(x / r);
		float over = kPi - under;
		vec2 top = at + (r * over - x) * d;
		vec2 below = at + (r * under - x) * d;
		if (on_sheet(top))
			gl_FragColor = shaded(back_side(top), over);
		else if (on_sheet(below))
			gl_FragColor = shaded(texture2DRect(inputImage, below), under);
		else
			gl_FragColor = texture2DRect(inputTargetImage, at);
	} else {
		vec2 top = at + (kPi * r - 2.0 * x) * d;
		gl_FragColor = on_sheet(top) ? shaded(back_side(top), kPi) : texture2DRect(inputImage, at);
	}
}
]]></program>
</programs>
