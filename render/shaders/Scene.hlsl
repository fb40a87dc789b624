// The shaders of the Direct3D backend. Every draw is one rectangle, made from the
// vertex number alone (no vertex buffer): its place in clip space and the part of
// the texture it shows come from the constants.
cbuffer Rectangle : register(b0) {
    float4 destination;  // left, top, right, bottom in clip space
    float4 source;       // left, top, right, bottom in texture coordinates
    float4 colour;       // a plain fill
    uint4 weight;        // x: the shown frame's weight in a fade, 0 .. 256
};

Texture2D picture : register(t0);
Texture2D outgoingFrame : register(t1);
SamplerState smooth : register(s0);

struct Corner {
    float4 position : SV_Position;
    float2 place : TEXCOORD0;
};

// Vertices 0 to 3 as a triangle strip: top left, top right, bottom left, bottom right.
Corner RectangleVertex(uint index : SV_VertexID) {
    const float across = (float)(index & 1);
    const float down = (float)(index >> 1);
    Corner corner;
    corner.position = float4(lerp(destination.x, destination.z, across), lerp(destination.y, destination.w, down), 0.0, 1.0);
    corner.place = float2(lerp(source.x, source.z, across), lerp(source.y, source.w, down));
    return corner;
}

// A picture's premultiplied pixels, blended over what is drawn (one, one minus alpha).
float4 PicturePixel(Corner corner) : SV_Target {
    return picture.Sample(smooth, corner.place);
}

float4 FillPixel(Corner corner) : SV_Target {
    return colour;
}

// The cross-fade in whole numbers, as the processor blends it: each byte
// (outgoing * (256 - weight) + shown * weight) >> 8.
float4 FadePixel(Corner corner) : SV_Target {
    const int3 at = int3(corner.position.xy, 0);
    const uint3 shown = (uint3)(picture.Load(at).rgb * 255.0 + 0.5);
    const uint3 outgoing = (uint3)(outgoingFrame.Load(at).rgb * 255.0 + 0.5);
    const uint3 mixed = (outgoing * (256 - weight.x) + shown * weight.x) / 256;
    return float4((float3)mixed / 255.0, 1.0);
}
