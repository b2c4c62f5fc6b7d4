// The assembled production uses the operator families of every subsystem, so that none drops out of
// the show unnoticed when a scene is edited.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assembler/assembler.h"

namespace {

// Family is a named group of operator names checked together against the set of opcodes found in
// the assembled project.
struct Family {
    const char* what;
    std::vector<const char*> operators;
    int atLeast;  // distinct operators of the list that must occur
};

TEST(ProductionCoverage, EveryFamilyOfOperatorsOccurs) {
    // Assembly must succeed before anything is counted; on failure the assembler's error text is
    // printed.
    const assembler::Result project = assembler::AssembleFile(DEMO_PROJECT_TEXT);
    ASSERT_TRUE(project.ok) << project.error;
    std::set<int> used;
    // Walks the byte stream one record at a time and stops once fewer than kRecordBytes remain.
    // Records vary in length, so RecordBytes(opcode) gives the step to the next record.
    for (std::size_t at = 0; at + assembler::kRecordBytes <= project.bytes.size();) {
        // The opcode is the record's first two bytes, low byte first, read as a signed 16-bit
        // value.
        const int opcode = static_cast<std::int16_t>(project.bytes[at] | project.bytes[at + 1] << 8);
        used.insert(opcode);
        at += assembler::RecordBytes(opcode);
    }

    // Families may share operators, as CurveCamera does, and each family counts its shared names
    // on its own.
    const Family families[] = {
        {"scene calls with windows", {"SceneCall", "SceneStart", "SceneReturn", "Time"}, 4},
        {"animation modes", {"AnimModeSine", "AnimModeSaw", "AnimModeSqrt"}, 3},
        {"curves and the curve driver", {"StoreCurve", "CurveDriver", "CurveCamera", "DualCurveCamera"}, 2},
        {"materials and lights", {"Material", "DirectionalLight"}, 2},
        {"fog", {"FogOn"}, 1},
        {"project shaders", {"ShaderText", "ShaderQuad"}, 2},
        {"render targets and texture stages", {"RenderTarget", "TextureStage"}, 2},
        {"generators", {"Sphere", "Box", "Torus", "Plane", "Tube", "LitQuad"}, 3},
        {"modifiers", {"Twist", "SelSphere", "SelMove", "SelRotate", "SineDeformY", "UvScale"}, 4},
        {"cameras", {"CameraKey", "OrbitCamera", "CurveCamera", "DualCurveCamera", "LookFromLight"}, 2},
        {"scatter", {"ScatterMesh", "ScatterOnPoints", "ScatterSpinTethered", "ScatterSpinWire"}, 2},
        {"point sets", {"MeshToPoints", "ImageToPoints", "ScatterSource", "InstanceAtPoints"}, 1},
        {"model files", {"ImportFbx", "LoadObj", "LoadXMesh", "DrawXMesh", "DrawMesh"}, 5},
        {"special generators", {"Tree", "TriangleMosaic", "SineSwarm", "DisplacedGrid", "UnweldFaces"}, 3},
        {"full-screen passes", {"ZoomBlur", "DirectionalBlur", "AdjustHSL", "Levels", "Fractal", "SineColor"}, 4},
        {"2-D drawing", {"Ellipse", "Rect", "SpotRect", "GradientQuad", "PathSpline", "Checker", "PlasmaQuad"}, 2},
        {"text", {"TextLine", "TextBlock"}, 1},
        {"layer blend", {"LayerBlend"}, 1},
        {"depth and shadow", {"DepthView", "PositionFromDepth", "Shadow", "CaptureLight"}, 4},
        {"picture files", {"LoadImage"}, 1},
        {"music", {"LoadMusicFile"}, 1},
        {"synthesiser", {"SynthLength", "SynthOscillator", "SynthStore"}, 3},
    };
    for (const Family& family : families) {
        int found = 0;
        std::string missing;
        for (const char* name : family.operators) {
            const std::optional<int> opcode = assembler::OpcodeByName(name);
            // Every listed name must be known to the assembler, so a renamed operator fails here
            // rather than quietly counting as unused.
            ASSERT_TRUE(opcode.has_value()) << name;
            if (used.count(*opcode) != 0) ++found;
            else missing += std::string(" ") + name;
        }
        // The message lists each name of the family that was not found, so an edited scene shows
        // what it dropped.
        EXPECT_GE(found, family.atLeast) << family.what << ": not used:" << missing;
    }
}

}  // namespace
