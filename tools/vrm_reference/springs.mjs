// Spring bones of glTF / VRM files as three-vrm simulates them: each file is
// loaded with three's GLTFLoader and three-vrm's spring-bone plugin (VRM 1.0
// VRMC_springBone or 0.x secondaryAnimation) and stepped `steps` times by
// 1/60 s while the drivers sway: the node above each spring's first joint
// and each collider's node, when they are no joints themselves.  Before step
// k (t = k / 60 s) a driver's local rotation is its rest rotation turned by
// 0.5 sin(2 pi t) rad about its Z axis and its translation its rest one plus
// (0.5 sin(2 pi t), 0, 0).  Writes, as JSON, every joint node's local
// rotation (x, y, z, w) after each step listed in `at`.
//   node springs.mjs <steps> <at,at,...> <output.json> <file>...
// Run by the kit's spring test through run_reference.sh.  Buffers a .gltf names beside it are inlined as data URIs
// (the loader has no file access under node); pictures are dropped.  The
// scene's world matrices are made before the springs take their rest
// (setInitState again after updateMatrixWorld), as a loaded avatar has them.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

globalThis.ProgressEvent ??= class ProgressEvent extends Event {
    constructor(type, init = {}) {
        super(type);
        Object.assign(this, init);
    }
};
const THREE = await import("three");
const { GLTFLoader } = await import("three/examples/jsm/loaders/GLTFLoader.js");
const { VRMSpringBoneLoaderPlugin } = await import("@pixiv/three-vrm-springbone");

function glbParts(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (view.getUint32(0, true) !== 0x46546c67) return null;
    let at = 12;
    let json = null, bin = null;
    while (at + 8 <= bytes.byteLength) {
        const length = view.getUint32(at, true), type = view.getUint32(at + 4, true);
        const chunk = bytes.subarray(at + 8, at + 8 + length);
        if (type === 0x4e4f534a) json = JSON.parse(new TextDecoder().decode(chunk));
        else if (type === 0x004e4942) bin = chunk;
        at += 8 + length;
    }
    return { json, bin };
}

// The file as one glTF JSON with every buffer inside it and no textures.
function selfContained(path) {
    const bytes = new Uint8Array(readFileSync(path));
    const glb = glbParts(bytes);
    const json = glb ? glb.json : JSON.parse(new TextDecoder().decode(bytes));
    (json.buffers ?? []).forEach((buffer, i) => {
        let data;
        if (buffer.uri === undefined) data = glb.bin;
        else if (buffer.uri.startsWith("data:")) return;
        else data = readFileSync(join(dirname(path), decodeURIComponent(buffer.uri)));
        buffer.uri = "data:application/octet-stream;base64," + Buffer.from(data).toString("base64");
    });
    delete json.images;
    delete json.textures;
    delete json.samplers;
    for (const material of json.materials ?? []) {
        material.pbrMetallicRoughness = { baseColorFactor: material.pbrMetallicRoughness?.baseColorFactor ?? [1, 1, 1, 1] };
        delete material.normalTexture;
        delete material.emissiveTexture;
        delete material.occlusionTexture;
        delete material.extensions;
    }
    json.extensionsRequired = (json.extensionsRequired ?? []).filter((e) => e.startsWith("VRM"));
    return JSON.stringify(json);
}

const [steps, at, output, ...files] = process.argv.slice(2);
const wanted = new Set(at.split(",").map(Number));
const result = { runtime: {}, files: {} };
for (const file of files) {
    const loader = new GLTFLoader();
    loader.register((parser) => new VRMSpringBoneLoaderPlugin(parser));
    const gltf = await loader.parseAsync(selfContained(file), "");
    const manager = gltf.userData.vrmSpringBoneManager;
    const joints = manager ? Array.from(manager.joints) : [];
    const nodeOf = (object) => gltf.parser.associations.get(object)?.nodes;
    gltf.scene.updateMatrixWorld(true);
    manager?.setInitState();
    const isJoint = new Set(joints.map((j) => j.bone));
    const drivers = new Set();
    for (const spring of gltf.parser.json.extensions?.VRMC_springBone?.springs ?? []) {
        const first = spring.joints?.[0]?.node;
        const joint = joints.find((j) => nodeOf(j.bone) === first);
        if (joint?.bone.parent && !isJoint.has(joint.bone.parent) && nodeOf(joint.bone.parent) !== undefined)
            drivers.add(joint.bone.parent);
    }
    for (const group of gltf.parser.json.extensions?.VRM?.secondaryAnimation?.boneGroups ?? []) {
        for (const root of group.bones ?? []) {
            const joint = joints.find((j) => nodeOf(j.bone) === root);
            if (joint?.bone.parent && !isJoint.has(joint.bone.parent) && nodeOf(joint.bone.parent) !== undefined)
                drivers.add(joint.bone.parent);
        }
    }
    for (const joint of joints)
        for (const group of joint.colliderGroups)
            for (const collider of group.colliders)
                if (collider.parent && !isJoint.has(collider.parent)) drivers.add(collider.parent);
    const rest = new Map([...drivers].map((d) => [d, { q: d.quaternion.clone(), p: d.position.clone() }]));
    const frames = [];
    const zAxis = new THREE.Vector3(0, 0, 1);
    for (let step = 1; step <= Number(steps); ++step) {
        const wave = Math.sin((2 * Math.PI * step) / 60);
        for (const [driver, { q, p }] of rest) {
            driver.quaternion.copy(q).multiply(new THREE.Quaternion().setFromAxisAngle(zAxis, 0.5 * wave));
            driver.position.copy(p).add(new THREE.Vector3(0.5 * wave, 0, 0));
        }
        manager?.update(1 / 60);
        if (!wanted.has(step)) continue;
        const rotations = {};
        for (const joint of joints) {
            const q = joint.bone.quaternion;
            rotations[nodeOf(joint.bone)] = [q.x, q.y, q.z, q.w];
        }
        frames.push({ step, rotations });
    }
    result.files[file] = { drivers: [...drivers].map(nodeOf).sort((a, b) => a - b), frames };
}
writeFileSync(output, JSON.stringify(result));
