!!ARBfp1.0
# Two RGB pixels into one texel of 4:2:2 YCbCr (BT.601, video range),
# read back as BGRA bytes: Y0 Cb Y1 Cr.
# The chroma is the average of the two pixels.
PARAM ky = { 0.256788, 0.504129, 0.097906, 0.062745 };
PARAM kb = { -0.148223, -0.290993, 0.439216, 0.501961 };
PARAM kr = { 0.439216, -0.367788, -0.071427, 0.501961 };
PARAM half = { 0.5, 0.5, 0.5, 0.5 };
TEMP p0, p1, mean, y0, y1, cb, cr;
TEX p0, fragment.texcoord[0], texture[0], RECT;
TEX p1, fragment.texcoord[1], texture[0], RECT;
DP3 y0, p0, ky;
ADD y0, y0, ky.w;
DP3 y1, p1, ky;
ADD y1, y1, ky.w;
ADD mean, p0, p1;
MUL mean, mean, half;
DP3 cb, mean, kb;
ADD cb, cb, kb.w;
DP3 cr, mean, kr;
ADD cr, cr, kr.w;
MOV result.color.b, y0;
MOV result.color.g, cb;
MOV result.color.r, y1;
MOV result.color.a, cr;
END
