//vs:vs_quad
//ps:ps_plasma
//vars
int speed;
int zoom;
//endvars
// A full-screen plasma that moves with the demo time. speed: thousandths of a radian per frame;
// zoom: tenths of the pattern's scale.
int time;
int scrW;
int scrH;

struct QuadOut
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};

// The quad's corners come from its texture coordinates, so the picture covers the whole target.
QuadOut vs_quad(float4 p : POSITION, float2 uv : TEXCOORD0)
{
    QuadOut o;
    o.pos = float4(uv.x * 2 - 1, 1 - uv.y * 2, 0, 1);
    o.uv = uv;
    return o;
}

float4 ps_plasma(float2 uv : TEXCOORD0) : COLOR
{
    float t = time * speed / 1000.0;
    float aspect = scrH > 0 ? scrW / (float)scrH : 1.0;
    float2 p = (uv - 0.5) * float2(aspect, 1) * (zoom / 10.0);
    float2 centre = float2(sin(t * 0.5) * 1.5, cos(t * 0.37));
    float v = sin(p.x * 3 + t) + sin(p.y * 4 - t * 1.3) + sin((p.x + p.y) * 2.5 + t * 0.7)
            + sin(length(p - centre) * 5 - t);
    float3 c = 0.5 + 0.4 * cos(v * 1.2 + float3(0, 2.1, 4.2) + t * 0.2);
    return float4(c, 1);
};
