// The page: two files and a name in, the program's console, its cut file and a 3D view out.
// The runs happen in worker.js; this only gathers the inputs, shows the reply and draws.
import * as THREE from 'three';
import { OrbitControls } from './vendor/three/addons/controls/OrbitControls.js';
import { LineMaterial } from './vendor/three/addons/lines/LineMaterial.js';
import { LineSegments2 } from './vendor/three/addons/lines/LineSegments2.js';
import { LineSegmentsGeometry } from './vendor/three/addons/lines/LineSegmentsGeometry.js';

const $ = (id) => document.getElementById(id);
const ui = {
  model1: $('model1'), model2: $('model2'), outname: $('outname'), cut: $('cut'),
  note: $('note'), console: $('console'), download: $('download'), view: $('view'),
};

// ---- the view: both models translucent, the cut in red on top, orbit with the mouse --------

const renderer = new THREE.WebGLRenderer({
  canvas: ui.view, antialias: true, preserveDrawingBuffer: true,  // so its pixels can be read
});
renderer.setPixelRatio(1);
renderer.setClearColor(0xf2f2f2);
const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(35, 4 / 3, 0.1, 1000);
const controls = new OrbitControls(camera, ui.view);
scene.add(new THREE.AmbientLight(0xffffff, 1.6));
const sun = new THREE.DirectionalLight(0xffffff, 1.4);
camera.add(sun);
scene.add(camera);
// LDraw's axes are right-handed with y pointing down: half a turn about x puts y up without
// mirroring the models.
const content = new THREE.Group();
content.rotation.x = Math.PI;
scene.add(content);

function render() {
  renderer.render(scene, camera);
}
controls.addEventListener('change', render);

function resize() {
  const width = ui.view.clientWidth || 800;
  const height = ui.view.clientHeight || 600;
  renderer.setSize(width, height, false);
  cutMaterial.resolution.set(width, height);
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
  render();
}
new ResizeObserver(resize).observe(ui.view);

function clearView() {
  for (const child of [...content.children]) {
    content.remove(child);
    child.geometry.dispose();
  }
}

// The materials live as long as the page: a material disposed takes its compiled shader with
// it, and compiling again costs a software renderer a tenth of a second per run.
const modelMaterials = [0x3b6fd6, 0x27a05a].map((color) => new THREE.MeshLambertMaterial({
  color, transparent: true, opacity: 0.35, side: THREE.DoubleSide, depthWrite: false,
}));

function faces(positions, material) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.computeVertexNormals();
  return new THREE.Mesh(geometry, material);
}

// Three pixels wide, drawn after the translucent faces and through them: the cut is what the
// view is for, and it stays pure red wherever it runs.
const cutMaterial = new LineMaterial({
  color: 0xff0000, linewidth: 3, depthTest: false, transparent: true,
});

function edges(positions) {
  const geometry = new LineSegmentsGeometry().setPositions(positions);
  const lines = new LineSegments2(geometry, cutMaterial);
  lines.renderOrder = 1;
  return lines;
}

function showView(reply) {
  clearView();
  content.add(faces(reply.faces[0], modelMaterials[0]));
  content.add(faces(reply.faces[1], modelMaterials[1]));
  if (reply.lines.length) content.add(edges(reply.lines));
  const box = new THREE.Box3().setFromObject(content);
  if (box.isEmpty()) {
    render();
    return;
  }
  const sphere = box.getBoundingSphere(new THREE.Sphere());
  const radius = Math.max(sphere.radius, 1e-3);
  const fit = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 1.05;
  const direction = new THREE.Vector3(1, 0.8, 1.4).normalize();
  camera.near = fit / 100;
  camera.far = fit * 100;
  camera.position.copy(sphere.center).addScaledVector(direction, fit);
  camera.updateProjectionMatrix();
  controls.target.copy(sphere.center);
  controls.update();
  render();
}

// ---- runs ------------------------------------------------------------------------------------

const worker = new Worker('worker.js');
let runs = 0;
let downloadUrl = null;

function setDownload(bytes, name) {
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
  ui.download.hidden = bytes === null;
  if (bytes === null) {
    ui.download.removeAttribute('href');
    ui.download.removeAttribute('download');
    return;
  }
  downloadUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  ui.download.href = downloadUrl;
  ui.download.download = name;
  ui.download.textContent = `Download ${name} (${bytes.length} bytes)`;
}

function finished(message) {
  ui.cut.disabled = false;
  ui.note.textContent = message;
}

// The status is set last, once the view is drawn and the link is in place: a reader waiting
// for data-status sees the whole run.
worker.onmessage = (event) => {
  const reply = event.data;
  if (reply.id !== runs) return;  // an older run's answer
  if (reply.error) {
    setDownload(null);
    finished(`The program stopped abnormally: ${reply.error}`);
    ui.console.dataset.status = 'error';
    return;
  }
  const flattened = reply.names.filter((name, k) => reply.flattened[k]);
  const before = flattened.length
    ? `${[...new Set(flattened)].join(' and ')}: multi-part, flattened first. ` : '';
  let message;
  if (reply.program === 'tricrux-flatten') {
    clearView();
    render();
    message = `${before}tricrux-flatten ended with status ${reply.status}; nothing was cut.`;
  } else {
    showView(reply);
    const segments = reply.lines.length / 6;
    // A model of references only, or not a model at all, reads as no triangles: say so.
    const faceless = reply.names.filter((name, k) => reply.faces[k].length === 0);
    const empty = faceless.length
      ? ` ${[...new Set(faceless)].join(' and ')}: no triangles or quadrilaterals (type 3 or ` +
        '4 lines) to cut.' : '';
    message = reply.status === 0
      ? `${before}Done: ${segments} line${segments === 1 ? '' : 's'} in ${reply.outname}.${empty}`
      : `${before}tricrux ended with status ${reply.status}.`;
  }
  setDownload(reply.output, reply.outname);
  finished(message);
  ui.console.textContent = new TextDecoder().decode(reply.console);
  ui.console.dataset.status = String(reply.status);
};

worker.onerror = (event) => {
  ui.console.dataset.status = 'error';
  finished(`The page's worker failed: ${event.message}`);
};

ui.cut.addEventListener('click', async () => {
  const files = [ui.model1.files[0], ui.model2.files[0]];
  if (!files[0] || !files[1]) {
    ui.note.textContent = 'Choose both model files first.';
    return;
  }
  const id = ++runs;
  ui.cut.disabled = true;
  ui.console.removeAttribute('data-status');
  ui.console.textContent = '';
  setDownload(null);
  ui.note.textContent = 'Cutting…';
  const bytes = await Promise.all(files.map((f) => f.arrayBuffer()));
  worker.postMessage({
    id,
    models: files.map((f, k) => ({ name: f.name, bytes: bytes[k] })),
    outname: ui.outname.value,
  });
});

resize();
