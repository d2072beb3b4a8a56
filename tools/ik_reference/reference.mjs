// Poses the reference models with babylon-mmd's own runtime (no physics) and
// writes the world position of every bone at the manifest's frames as JSON.
// Run by make_reference.sh, which installs the pinned packages first.
//   node reference.mjs <fixture-folder> <output.json>
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire, register } from "node:module";
import { join } from "node:path";

register("./extensionless.mjs", import.meta.url);
const { NullEngine } = await import("@babylonjs/core/Engines/nullEngine.js");
const { LoadAssetContainerAsync } = await import("@babylonjs/core/Loading/sceneLoader.js");
const { Scene } = await import("@babylonjs/core/scene.js");
await import("babylon-mmd/esm/Loader/pmxLoader.js");
const { VmdLoader } = await import("babylon-mmd/esm/Loader/vmdLoader.js");
const { MmdRuntime } = await import("babylon-mmd/esm/Runtime/mmdRuntime.js");
await import("babylon-mmd/esm/Runtime/Animation/mmdRuntimeModelAnimation.js");

const folder = process.argv[2];
const manifest = JSON.parse(readFileSync(join(folder, "manifest.json"), "utf8"));
const require = createRequire(import.meta.url);
const version = (name) => JSON.parse(readFileSync(require.resolve(`${name}/package.json`), "utf8")).version;

const engine = new NullEngine();
const scene = new Scene(engine);
const runtime = new MmdRuntime(scene);
const vmdLoader = new VmdLoader(scene);
vmdLoader.loggingEnabled = false;

const round = (x) => Math.round(x * 1e5) / 1e5;
const out = {
    generator: "tools/ik_reference/make_reference.sh",
    runtime: { "babylon-mmd": version("babylon-mmd"), "@babylonjs/core": version("@babylonjs/core") },
    models: manifest.models.map(({ name, fingerprint }) => ({ name, fingerprint })),
    motions: manifest.motions.map(({ name, fingerprint, frames }) => ({ name, fingerprint, frames })),
    poses: [],
};

for (const model of manifest.models) {
    const bytes = new Uint8Array(readFileSync(join(folder, model.file)));
    const container = await LoadAssetContainerAsync(bytes, scene, {
        pluginExtension: ".pmx",
        pluginOptions: { mmdmodel: { materialBuilder: null, loggingEnabled: false } },
    });
    container.addAllToScene();
    const mesh = container.meshes[0];
    const mmdModel = runtime.createMmdModel(mesh, { buildPhysics: false });
    const bones = mmdModel.runtimeBones;
    for (const motion of manifest.motions) {
        const buffer = readFileSync(join(folder, motion.file));
        const animation = await vmdLoader.loadFromBufferAsync(motion.name,
            buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.byteLength));
        const handle = mmdModel.createRuntimeAnimation(animation);
        mmdModel.setRuntimeAnimation(handle);
        const frames = [];
        for (const frame of motion.frames) {
            mmdModel.beforePhysics(frame);
            mmdModel.afterPhysics();
            const positions = [];
            for (const bone of bones) {
                const m = bone.worldMatrix;
                positions.push([round(m[12]), round(m[13]), round(m[14])]);
            }
            frames.push({ frame, positions });
        }
        out.poses.push({ model: model.name, motion: motion.name, bone_names: bones.map((b) => b.name), frames });
        mmdModel.destroyRuntimeAnimation(handle);
    }
    runtime.destroyMmdModel(mmdModel);
    container.dispose();
}
writeFileSync(process.argv[3], JSON.stringify(out) + "\n");
engine.dispose();
