<?xml version="1.0" encoding="UTF-8"?>
<!--
What the programs drawing one textured quad from rectangle textures
share, read before their own file: the vertex stage, which passes the
quad's texture coordinates on, and the head a fragment stage names with
head="rectangle_head".
-->
<programs>
<program name="vertex"><![CDATA[
#version 120
void main()
{
	gl_Position = ftransform();
	gl_TexCoord[0] = gl_MultiTexCoord0;
}
]]></program>
<program name="rectangle_head"><![CDATA[
#version 120
#extension GL_ARB_texture_rectangle : require
]]></program>
</programs>
