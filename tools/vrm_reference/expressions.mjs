// Expression weights after three-vrm's binary and override rules: each VRM
// file is loaded with three's GLTFLoader and three-vrm's VRMLoaderPlugin;
// for each case the expressions are given weights, the expression manager
// updates, and the weight each expression's binds receive is recorded (a
// listening bind added to every expression).  Case k gives the i-th
// expression (in the manager's order) the weight ((7 i + 3 k) mod 11) / 10.
//   node expressions.mjs <cases> <output.json> <file>...
// Run by the kit's expression test through run_reference.sh.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

globalThis.ProgressEvent ??= class ProgressEvent extends Event {
    constructor(type, init = {}) {
        super(type);
        Object.assign(this, init);
    }
};
const { GLTFLoader } = await import("three/examples/jsm/loaders/GLTFLoader.js");
const { VRMLoaderPlugin } = await import("@pixiv/three-vrm");

function glbParts(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (view.getUint32(0, true) !== 0x46546c67) return null;
    let at = 12, json = null, bin = null;
    while (at + 8 <= bytes.byteLength) {
        const length = view.getUint32(at, true), type = view.getUint32(at + 4, true);
        const chunk = bytes.subarray(at + 8, at + 8 + length);
        if (type === 0x4e4f534a) json = JSON.parse(new TextDecoder().decode(chunk));
        else if (type === 0x004e4942) bin = chunk;
        at += 8 + length;
    }
    return { json, bin };
}

// One JSON with every buffer inside and no pictures (they are not needed,
// and three's picture loading wants a browser).
function selfContained(path) {
    const bytes = new Uint8Array(readFileSync(path));
    const glb = glbParts(bytes);
    const json = glb ? glb.json : JSON.parse(new TextDecoder().decode(bytes));
    (json.buffers ?? []).forEach((buffer) => {
        if (buffer.uri?.startsWith("data:")) return;
        const data = buffer.uri === undefined ? glb.bin : readFileSync(join(dirname(path), decodeURIComponent(buffer.uri)));
        buffer.uri = "data:application/octet-stream;base64," + Buffer.from(data).toString("base64");
    });
    delete json.images;
    delete json.textures;
    delete json.samplers;
    for (const material of json.materials ?? []) {
        if (material.pbrMetallicRoughness) delete material.pbrMetallicRoughness.baseColorTexture;
        delete material.normalTexture;
        delete material.emissiveTexture;
        delete material.occlusionTexture;
        const mtoon = material.extensions?.VRMC_materials_mtoon;
        for (const key of Object.keys(mtoon ?? {})) if (key.endsWith("Texture")) delete mtoon[key];
    }
    for (const props of json.extensions?.VRM?.materialProperties ?? []) props.textureProperties = {};
    if (json.extensions?.VRMC_vrm?.meta) delete json.extensions.VRMC_vrm.meta.thumbnailImage;
    if (json.extensions?.VRM?.meta) delete json.extensions.VRM.meta.texture;
    return JSON.stringify(json);
}

const [cases, output, ...files] = process.argv.slice(2);
const result = { files: {} };
for (const file of files) {
    const loader = new GLTFLoader();
    loader.register((parser) => new VRMLoaderPlugin(parser));
    const gltf = await loader.parseAsync(selfContained(file), "");
    const manager = gltf.userData.vrm.expressionManager;
    const expressions = manager.expressions;
    const received = new Map();
    for (const e of expressions)
        e.addBind({ applyWeight: (w) => received.set(e.expressionName, w), clearAppliedWeight: () => {} });
    const out = [];
    for (let k = 0; k < Number(cases); ++k) {
        const asked = {};
        expressions.forEach((e, i) => {
            e.weight = ((7 * i + 3 * k) % 11) / 10;
            asked[e.expressionName] = e.weight;
        });
        manager.update();
        out.push({ asked, applied: Object.fromEntries(received) });
    }
    result.files[file] = out;
}
writeFileSync(output, JSON.stringify(result));
