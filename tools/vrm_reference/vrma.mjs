// VRMA motions as three-vrm-animation reads them: each file is loaded with
// three's GLTFLoader and VRMAnimationLoaderPlugin, and its tracks (normalized
// humanoid rotations, hips translation, expression weights, look-at) are
// sampled with three's own interpolants at the given times.  Writes JSON.
//   node vrma.mjs <t,t,...> <output.json> <file.vrma>...
// Run by the kit's VRMA test through run_reference.sh.
import { readFileSync, writeFileSync } from "node:fs";

globalThis.ProgressEvent ??= class ProgressEvent extends Event {
    constructor(type, init = {}) {
        super(type);
        Object.assign(this, init);
    }
};
const { GLTFLoader } = await import("three/examples/jsm/loaders/GLTFLoader.js");
const { VRMAnimationLoaderPlugin } = await import("@pixiv/three-vrm-animation");

const [times, output, ...files] = process.argv.slice(2);
const at = times.split(",").map(Number);
const result = { files: {} };
for (const file of files) {
    const bytes = readFileSync(file);
    const loader = new GLTFLoader();
    loader.register((parser) => new VRMAnimationLoaderPlugin(parser));
    const gltf = await loader.parseAsync(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), "");
    const animation = gltf.userData.vrmAnimations[0];
    const sample = (track, t) => Array.from(track.createInterpolant().evaluate(t));
    const frames = at.map((t) => {
        const rotations = {};
        for (const [name, track] of animation.humanoidTracks.rotation) rotations[name] = sample(track, t);
        const hips = animation.humanoidTracks.translation.get("hips");
        const expressions = {};
        for (const group of [animation.expressionTracks.preset, animation.expressionTracks.custom])
            for (const [name, track] of group) expressions[name] = sample(track, t)[0];
        return {
            time: t,
            rotations,
            hips: hips ? sample(hips, t) : null,
            expressions,
            lookAt: animation.lookAtTrack ? sample(animation.lookAtTrack, t) : null,
        };
    });
    result.files[file] = { duration: animation.duration, restHips: animation.restHipsPosition.toArray(), frames };
}
writeFileSync(output, JSON.stringify(result));
