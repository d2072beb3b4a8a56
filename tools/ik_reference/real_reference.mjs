// Poses a model file with a motion file in babylon-mmd's own runtime (no
// physics) and writes every bone's world position and axes at every n-th
// frame of the motion as JSON.  The kit's real-file pose test compares
// against it.
//   node real_reference.mjs <model.pmd|model.pmx> <motion.vmd> <step> <output.json>
//
// babylon-mmd reads three things of a PMD otherwise than the format means
// them; they are put right here, before its runtime sees the model (PMX
// files are taken as they are):
// - the knee limits of its table (-180 to -0.5 about x) are degrees, which it
//   hands on as radians: its knees could not straighten past 0.5 radians
//   (29 degrees), and a standing figure's ankles stay above their goals;
// - bone type 5 (rotation influenced) turns with the bone named in its IK
//   field, fully; babylon-mmd takes the tail field as the source and the IK
//   field as a percentage, which is the layout of type 9 (rotation linked),
//   and leaves type 9 a plain bone;
// - a bone is deformed no earlier than its parent: babylon-mmd raises the
//   deform order of a PMD's IK bones only, so the tips below them were placed
//   before their parents, against the origin.
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire, register } from "node:module";
import { basename, extname } from "node:path";

register("./extensionless.mjs", import.meta.url);
const { NullEngine } = await import("@babylonjs/core/Engines/nullEngine.js");
const { LoadAssetContainerAsync } = await import("@babylonjs/core/Loading/sceneLoader.js");
const { Scene } = await import("@babylonjs/core/scene.js");
await import("babylon-mmd/esm/Loader/pmxLoader.js");
await import("babylon-mmd/esm/Loader/pmdLoader.js");
const { PmdReader } = await import("babylon-mmd/esm/Loader/Parser/pmdReader.js");
const { VmdLoader } = await import("babylon-mmd/esm/Loader/vmdLoader.js");
const { MmdRuntime } = await import("babylon-mmd/esm/Runtime/mmdRuntime.js");
await import("babylon-mmd/esm/Runtime/Animation/mmdRuntimeModelAnimation.js");

const degrees = Math.PI / 180;
PmdReader._IkAngleLimitTable = new Map([...PmdReader._IkAngleLimitTable].map(
    ([name, limits]) => [name, limits.map((angle) => angle * degrees)]));
const convertBones = PmdReader._ConvertBones;
PmdReader._ConvertBones = function (bones, ...rest) {
    const rotationInfluenced = 5, rotationLinked = 9;
    for (const bone of bones) {
        if (bone.type === rotationInfluenced) {
            bone.tailIndex = bone.ikIndex;
            bone.ikIndex = 100;
        } else if (bone.type === rotationLinked) {
            bone.type = rotationInfluenced;
        }
    }
    const converted = convertBones.call(this, bones, ...rest);
    for (let changed = true, passes = 0; changed && passes < converted.length; ++passes) {
        changed = false;
        for (const bone of converted) {
            const parent = converted[bone.parentBoneIndex];
            if (parent !== undefined && bone.transformOrder < parent.transformOrder) {
                bone.transformOrder = parent.transformOrder;
                changed = true;
            }
        }
    }
    return converted;
};

const [modelPath, motionPath, stepText, outputPath] = process.argv.slice(2);
const step = Number(stepText);
if (!outputPath || !(step >= 1)) {
    console.error("usage: node real_reference.mjs <model> <motion.vmd> <step> <output.json>");
    process.exit(2);
}
const require = createRequire(import.meta.url);
const version = (name) => JSON.parse(readFileSync(require.resolve(`${name}/package.json`), "utf8")).version;

const engine = new NullEngine();
const scene = new Scene(engine);
const runtime = new MmdRuntime(scene);
const vmdLoader = new VmdLoader(scene);
vmdLoader.loggingEnabled = false;

const bytes = new Uint8Array(readFileSync(modelPath));
const container = await LoadAssetContainerAsync(bytes, scene, {
    pluginExtension: extname(modelPath).toLowerCase(),
    pluginOptions: { mmdmodel: { materialBuilder: null, loggingEnabled: false } },
});
container.addAllToScene();
const mmdModel = runtime.createMmdModel(container.meshes[0], { buildPhysics: false });
const bones = mmdModel.runtimeBones;

const buffer = readFileSync(motionPath);
const animation = await vmdLoader.loadFromBufferAsync(basename(motionPath),
    buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.byteLength));
mmdModel.setRuntimeAnimation(mmdModel.createRuntimeAnimation(animation));

const round = (x) => Math.round(x * 1e5) / 1e5;
// Position, then the images of the x, y and z axes.
const pick = [12, 13, 14, 0, 1, 2, 4, 5, 6, 8, 9, 10];
const frames = [];
for (let frame = 0; frame <= animation.endFrame; frame += step) {
    mmdModel.beforePhysics(frame);
    mmdModel.afterPhysics();
    frames.push({
        frame,
        bones: bones.map((bone) => pick.map((i) => round(bone.worldMatrix[i]))),
    });
}
writeFileSync(outputPath, JSON.stringify({
    generator: "tools/ik_reference/real_reference.mjs",
    runtime: { "babylon-mmd": version("babylon-mmd"), "@babylonjs/core": version("@babylonjs/core") },
    model: basename(modelPath),
    motion: basename(motionPath),
    step,
    end_frame: animation.endFrame,
    bone_names: bones.map((b) => b.name),
    frames,
}) + "\n");
engine.dispose();
