// The page: two files and a name in, the program's console, its cut file and a 3D view out.
// The runs happen in worker.js; this only gathers the inputs, shows the reply and draws. What it
// says comes from the run's record, never from the program's words.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import { LineSegmentsGeometry } from 'three/addons/lines/LineSegmentsGeometry.js';
import { exactPart, findParts, kIdentity, linesInPart, modelText, moved, parsePlacement,
  placementText, searchKey, turned } from './placing.mjs';

const $ = (id) => document.getElementById(id);

// The two models' boxes, from one template: K the model's number in every id.
for (const [k, ordinal] of [[1, 'First'], [2, 'Second']]) {
  const copy = $('model').content.cloneNode(true);
  for (const element of copy.querySelectorAll('[id], [for], [aria-controls]')) {
    for (const attribute of ['id', 'for', 'aria-controls']) {
      if (element.hasAttribute(attribute)) {
        element.setAttribute(attribute, element.getAttribute(attribute).replace('K', String(k)));
      }
    }
  }
  copy.querySelector('legend').textContent = `${ordinal} model`;
  $('models').append(copy);
}

const ui = {
  model1: $('model1'), model2: $('model2'), outname: $('outname'), cut: $('cut'),
  note: $('note'), console: $('console'), download: $('download'), view: $('view'),
  library: $('library'), libraryZip: $('library-zip'), libraryState: $('library-state'),
  lines: $('lines'), copyLines: $('copy-lines'), showModel1: $('show-model1'),
  showModel2: $('show-model2'), cutVisibleOnly: $('cut-visible-only'), resetView: $('reset-view'),
  partLines: $('part-lines'), partWithLines: $('part-with-lines'), downloadPart: $('download-part'),
  stop: $('stop'), progress: $('progress'), libraryColours: $('library-colours'),
  forgetLibrary: $('forget-library'), open1: $('open1'), open2: $('open2'),
  source1: $('source1'), source2: $('source2'), openLibrary: $('open-library'),
  takeLibraryAgain: $('take-library-again'), trim: $('trim'), keep1: $('keep1'), keep2: $('keep2'),
  showDropped: $('show-dropped'),
};

// ---- the view: both models translucent, the cut in red on top, orbit with the mouse --------

const renderer = new THREE.WebGLRenderer({
  canvas: ui.view, antialias: true, preserveDrawingBuffer: true,  // so its pixels can be read
});
renderer.setPixelRatio(1);
// The ground follows the system's colour scheme.
const dark = window.matchMedia('(prefers-color-scheme: dark)');
const setGround = () => { renderer.setClearColor(dark.matches ? 0x24272d : 0xf2f2f2); };
setGround();
dark.addEventListener('change', () => { setGround(); render(); });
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

// The same, for faces drawn in their own LDraw colours (from the library's LDConfig.ldr).
const colouredMaterials = modelMaterials.map(() => new THREE.MeshLambertMaterial({
  vertexColors: true, transparent: true, opacity: 0.35, side: THREE.DoubleSide, depthWrite: false,
}));

// What a trim dropped, faint, in the model's colour.
const droppedMaterials = [0x3b6fd6, 0x27a05a].map((color) => new THREE.MeshLambertMaterial({
  color, transparent: true, opacity: 0.1, side: THREE.DoubleSide, depthWrite: false,
}));

// Over the dark ground the faces are drawn less translucent, so that a dark colour stays seen.
const setOpacity = () => {
  for (const material of [...modelMaterials, ...colouredMaterials]) {
    material.opacity = dark.matches ? 0.55 : 0.35;
  }
  for (const material of droppedMaterials) material.opacity = dark.matches ? 0.16 : 0.1;
};
setOpacity();
dark.addEventListener('change', () => { setOpacity(); render(); });

// colours: red, green, blue per vertex, -1 where a face has none of its own (it then takes the
// model's colour); null to draw the whole model in its colour.
function faces(positions, material, colours = null, k = 0) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.computeVertexNormals();
  if (!colours) return new THREE.Mesh(geometry, material);
  // The palette's values are sRGB; the renderer works in linear light, as the material colours.
  const own = modelMaterials[k].color;
  const filled = new Float32Array(colours.length);
  const colour = new THREE.Color();
  for (let i = 0; i < colours.length; i += 3) {
    if (colours[i] < 0) colour.copy(own);
    else colour.setRGB(colours[i], colours[i + 1], colours[i + 2], THREE.SRGBColorSpace);
    filled[i] = colour.r;
    filled[i + 1] = colour.g;
    filled[i + 2] = colour.b;
  }
  geometry.setAttribute('color', new THREE.BufferAttribute(filled, 3));
  return new THREE.Mesh(geometry, colouredMaterials[k]);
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

// What the view shows: each model on its toggle; the cut through the faces, or only where it is
// seen (the faces then hide what lies behind them, pushed back a little so that the cut lying on
// them stays in front).
const shown = { models: [null, null], dropped: [null, null], cut: null };

function applyToggles() {
  if (shown.models[0]) shown.models[0].visible = ui.showModel1.checked;
  if (shown.models[1]) shown.models[1].visible = ui.showModel2.checked;
  // A trim's dropped pieces: with their model, on their own toggle.
  shown.dropped.forEach((mesh, k) => {
    if (mesh) mesh.visible = ui.showDropped.checked && (k === 0 ? ui.showModel1 : ui.showModel2).checked;
  });
  const hide = ui.cutVisibleOnly.checked;
  for (const material of [...modelMaterials, ...colouredMaterials]) {
    material.depthWrite = hide;
    material.polygonOffset = hide;
    material.polygonOffsetFactor = 1;
    material.polygonOffsetUnits = 1;
  }
  cutMaterial.depthTest = hide;
  render();
}
for (const toggle of [ui.showModel1, ui.showModel2, ui.cutVisibleOnly, ui.showDropped]) {
  toggle.addEventListener('change', applyToggles);
}

function fitView() {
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
ui.resetView.addEventListener('click', fitView);

// Arrow keys turn the focused view about its centre, + and - zoom.
ui.view.addEventListener('keydown', (event) => {
  const step = Math.PI / 24;
  const offset = camera.position.clone().sub(controls.target);
  const spherical = new THREE.Spherical().setFromVector3(offset);
  const turns = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
  if (turns[event.key]) {
    spherical.theta += turns[event.key][0];
    spherical.phi = Math.min(Math.PI - 1e-3, Math.max(1e-3, spherical.phi + turns[event.key][1]));
  } else if (event.key === '+' || event.key === '=') {
    spherical.radius /= 1.2;
  } else if (event.key === '-') {
    spherical.radius *= 1.2;
  } else {
    return;
  }
  event.preventDefault();
  camera.position.copy(controls.target).add(offset.setFromSpherical(spherical));
  camera.lookAt(controls.target);
  controls.update();
  render();
});

// A model of more than this many triangles is drawn in part: a flattened model may hold
// millions, more than a page should hold twice over for a picture.
const kViewTriangles = 200000;

function showModels(faceArrays, colourArrays) {
  clearView();
  shown.models = faceArrays.map((positions, k) => {
    const room = kViewTriangles * 9;
    const colours = colourArrays ? colourArrays[k] : null;
    const mesh = faces(positions.length > room ? positions.slice(0, room) : positions,
      modelMaterials[k], colours && colours.length > room ? colours.slice(0, room) : colours, k);
    content.add(mesh);
    return mesh;
  });
  shown.dropped = [null, null];
  shown.cut = null;
}

// A trim's dropped pieces, faint, beside the kept ones that showModels drew.
function showDropped(droppedArrays) {
  shown.dropped = droppedArrays.map((positions, k) => {
    if (!positions.length) return null;
    const room = kViewTriangles * 9;
    const mesh = faces(positions.length > room ? positions.slice(0, room) : positions, droppedMaterials[k]);
    content.add(mesh);
    return mesh;
  });
}

// What the view shows, kept so that the colours' toggle can draw it again as it is.
let inView = { faces: [new Float32Array(0), new Float32Array(0)], colours: [null, null],
  lines: new Float32Array(0), dropped: null };

// The cut in the candidate colour farthest from every colour a face is drawn in (red unless the
// library's colours come near it), named in the legend.
const kCutColours = [[255, 0, 0], [255, 0, 255], [0, 229, 255], [255, 255, 0]];
function chooseCutColour(colourArrays) {
  const drawnColours = [[0x3b, 0x6f, 0xd6], [0x27, 0xa0, 0x5a]];
  for (const colours of colourArrays) {
    if (!colours) continue;
    for (let i = 0; i < colours.length; i += 9 * 97) {  // a sample of the faces
      if (colours[i] >= 0) drawnColours.push([colours[i] * 255, colours[i + 1] * 255, colours[i + 2] * 255]);
    }
  }
  let best = kCutColours[0], bestDistance = -1;
  for (const candidate of kCutColours) {
    const nearest = Math.min(...drawnColours.map((c) => Math.hypot(c[0] - candidate[0],
      c[1] - candidate[1], c[2] - candidate[2])));
    if (nearest > bestDistance + 1) [best, bestDistance] = [candidate, nearest];
  }
  cutMaterial.color.setRGB(best[0] / 255, best[1] / 255, best[2] / 255, THREE.SRGBColorSpace);
  document.body.style.setProperty('--cut-colour', `rgb(${best.join(',')})`);
}

// The legend's swatch of each model: its page colour, or in the library's colours the colour
// most of its faces (of a sample) are drawn in.
const kModelColours = ['#3b6fd6', '#27a05a'];
function showModelColours(colourArrays) {
  colourArrays.forEach((colours, k) => {
    const counts = new Map();
    for (let i = 0; colours && i < colours.length; i += 9 * 7) {
      const key = colours[i] < 0 ? kModelColours[k]
        : `rgb(${[0, 1, 2].map((c) => Math.round(colours[i + c] * 255)).join(',')})`;
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    const most = [...counts].sort((a, b) => b[1] - a[1])[0];
    document.body.style.setProperty(`--model${k + 1}-colour`, most ? most[0] : kModelColours[k]);
  });
}

function drawInView() {
  const withColours = ui.libraryColours.checked;
  const colours = withColours ? inView.colours : [null, null];
  showModels(inView.faces, colours);
  if (inView.dropped) showDropped(inView.dropped);
  chooseCutColour(colours);
  showModelColours(colours);
  if (inView.lines.length) {
    // A dense cut is drawn thinner, so that its lines stay apart.
    const segments = inView.lines.length / 6;
    cutMaterial.linewidth = segments > 2000 ? 1.5 : segments > 500 ? 2 : 3;
    shown.cut = edges(inView.lines);
    content.add(shown.cut);
  }
  applyToggles();
}

function showView(reply) {
  // After a trim, what each model kept in place of its faces; what it dropped on the toggle.
  const t = reply.trimmed;
  inView = t ? { faces: t.kept, colours: t.keptColours, lines: reply.lines, dropped: t.dropped }
    : { faces: reply.faces, colours: reply.colours, lines: reply.lines, dropped: null };
  ui.showDropped.disabled = !t;
  drawInView();
  fitView();
}
ui.libraryColours.addEventListener('change', drawInView);

// ---- runs ------------------------------------------------------------------------------------

// The worker, made anew when a run is stopped: the library it had is handed to the new one.
let worker = null;
let libraryMessage = null;  // the last library chosen, as it was handed over
function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = onReply;
  worker.onerror = onWorkerError;
  // What the old worker was asked for comes no more.
  for (const waiting of libraryFiles.values()) for (const resolve of waiting) resolve(null);
  libraryFiles.clear();
}

// One file of the library (by its path below the library's root): its bytes, or null.
const libraryFiles = new Map();  // path -> the requests waiting for it
function libraryFile(path) {
  return new Promise((resolve) => {
    if (!libraryFiles.has(path)) {
      libraryFiles.set(path, []);
      worker.postMessage({ libraryFile: path });
    }
    libraryFiles.get(path).push(resolve);
  });
}
let runs = 0;
let views = 0;       // the last request to draw a chosen model
let viewsAtCut = 0;  // the last of them when the last Cut began: the Cut's reply draws over them
const asked = [0, 0];  // the last view request of each model
const drawn = [null, null];  // each model's faces and colours, as the last run gave them

// ---- the two models: a chosen file, or parts of the library placed ---------------------------

// Each model's source: a file ({ file, handle }: the handle, where the browser gave one, reads
// the file afresh at every Cut), or its placed parts ({ parts: true }); null before a choice.
const sources = [null, null];

// The placed parts of each model, kept while a file is chosen instead: each part its library
// path, its name as a reference gives it, and its placement; `current` the one the controls edit.
const placings = [0, 1].map(() => ({ parts: [{ path: '', name: '', placement: kIdentity.slice() }],
  current: 0 }));

const namedParts = (k) => placings[k].parts.filter((p) => p.name);

// The name a model is given to the run (and its download): a file's own, or for placed parts
// the model's number and its first part's.
function modelName(k) {
  const source = sources[k];
  if (!source) return '';
  if (!source.parts) return source.file.name;
  const parts = namedParts(k);
  const more = parts.length > 1 ? `+${parts.length - 1}` : '';
  return `model${k + 1}-${parts[0].name.replace(/\.dat$/i, '')}${more}.ldr`;
}

// The file of a model chosen through its input, as the input now holds it: choosing the same
// file again gives the input its new content without a change event.
function chosenFile(k) {
  return (!sources[k].handle && [ui.model1, ui.model2][k].files[0]) || sources[k].file;
}

function placedText(k) {
  const parts = namedParts(k);
  return modelText(`${parts.map((p) => p.name).join(', ')}, placed by Tricrux's page`, parts);
}

// A model's bytes as they are now, or the name of the model the browser will not read: a file
// chosen through the file input that changed (or went) after it was chosen.
async function modelBytes(k) {
  const source = sources[k];
  if (source.parts) return { bytes: new TextEncoder().encode(placedText(k)).buffer };
  try {
    const file = source.handle ? await source.handle.getFile() : chosenFile(k);
    return { bytes: await file.arrayBuffer() };
  } catch (error) {
    return { unreadable: source.file.name };
  }
}

// What each model is, in words, under its controls.
function showSource(k) {
  const source = sources[k];
  const line = [ui.source1, ui.source2][k];
  if (!source) line.textContent = 'No model yet.';
  else if (source.parts) {
    const parts = namedParts(k);
    line.textContent = `The model: ${parts.length === 1 ? `the part ${parts[0].name}` : `${parts.length} parts`} ` +
      `placed, cut as ${modelName(k)}.`;
  } else {
    line.textContent = `The model: the file ${source.file.name}` +
      (source.handle ? ', read again at every Cut.' : '.');
  }
  const link = $(`download-model${k + 1}`);
  if (link) {
    link.hidden = !(source && source.parts);
    if (source && source.parts) {
      offer(link, [placedText(k)], modelName(k));
      link.textContent = `Download ${modelName(k)}`;
    } else offer(link, null);
  }
}

function chooseFile(k, file, handle = null) {
  sources[k] = file ? { file, handle } : null;
  showSource(k);
  drawChosen([k]);
}

// A model is drawn as soon as it is chosen, as the cut would read it: one run of it alone.
async function drawChosen(slots) {
  for (const k of slots) {
    if (!sources[k]) continue;
    const read = await modelBytes(k);
    if (read.unreadable) continue;  // Cut says why
    asked[k] = ++views;
    worker.postMessage({ view: views, slot: k, model: { name: modelName(k), bytes: read.bytes } },
      [read.bytes]);
  }
}
ui.model1.addEventListener('change', () => chooseFile(0, ui.model1.files[0]));
ui.model2.addEventListener('change', () => chooseFile(1, ui.model2.files[0]));

// Where the browser has the file-system access picker, a file opened through it is read again
// at every Cut: edit it in an editor, save, and Cut again.
[ui.open1, ui.open2].forEach((button, k) => {
  button.hidden = !window.showOpenFilePicker;
  button.addEventListener('click', async () => {
    let handle;
    try {
      [handle] = await window.showOpenFilePicker({ types: [{ description: 'LDraw models',
        accept: { 'text/plain': ['.ldr', '.dat', '.mpd', '.txt'] } }] });
    } catch (error) {
      return;  // none chosen
    }
    const file = await handle.getFile();
    showChosenFile(k, file);
    chooseFile(k, file, handle);
  });
});

// The file input shows the file chosen another way (dropped, or opened through the picker).
function showChosenFile(k, file) {
  const list = new DataTransfer();
  list.items.add(file);
  [ui.model1, ui.model2][k].files = list.files;
}

// The library: the files of the chosen folder, or the library's zip file, handed to the worker
// once (as handles: nothing is read until a run needs it).
// Cut waits while a library is being read (a Cut then would run without it) or a run goes on.
const busy = { library: false, cut: false };
function updateCut() {
  ui.cut.disabled = busy.library || busy.cut;
}

function chooseLibrary(message) {
  ui.libraryState.textContent = 'Reading the library… (Cut waits for it)';
  busy.library = true;
  updateCut();
  libraryMessage = message;
  worker.postMessage(message);
}
ui.library.addEventListener('change', () => {
  const files = [...ui.library.files].filter((f) => f.webkitRelativePath);
  ui.libraryZip.value = '';
  forgetKept();  // a reload must not bring back another library than this one
  chooseLibrary({ library: files.map((f) => ({ path: f.webkitRelativePath, file: f })) });
});
// The browser lists a folder chosen through its input before the page sees any of it, which
// for a whole library takes a while: say so meanwhile.
let stateBeforeChoice = null;
ui.library.addEventListener('click', () => {
  stateBeforeChoice = ui.libraryState.textContent;
  ui.libraryState.textContent = 'The browser lists the folder you choose before the page gets ' +
    'it: for a whole library that takes a while.';
});
ui.library.addEventListener('cancel', () => {
  if (stateBeforeChoice !== null) ui.libraryState.textContent = stateBeforeChoice;
});
ui.libraryZip.addEventListener('change', () => {
  if (!ui.libraryZip.files[0]) return;
  ui.library.value = '';
  chooseLibrary({ libraryZip: ui.libraryZip.files[0] });
  keepZip(ui.libraryZip.files[0]);
});

// A folder by its handle (dropped, or opened through the browser's folder picker): listed by
// the worker, which tells the count as it goes, and kept for the next visit.
function chooseLibraryFolder(handle) {
  ui.library.value = '';
  ui.libraryZip.value = '';
  ui.takeLibraryAgain.hidden = true;
  chooseLibrary({ libraryFolder: handle });
  ui.libraryState.textContent = `Listing the folder ${handle.name}… (Cut waits for it)`;
  keepFolder(handle);
}
ui.openLibrary.hidden = !window.showDirectoryPicker;
ui.openLibrary.addEventListener('click', async () => {
  try {
    chooseLibraryFolder(await window.showDirectoryPicker({ id: 'ldraw-library', mode: 'read' }));
  } catch (error) {
    // None chosen.
  }
});

// The library is kept across a reload, until it is forgotten: its zip in the origin's own
// storage (the browser's private file system for this site), or a folder's handle, where the
// browser gives one, in the site's database (the browser then asks once a visit whether the page
// may read it again, unless it was allowed on every visit). A folder chosen through the file
// input cannot be kept by any browser.
const kKeptZip = 'library.zip';
async function keptStorage() {
  return navigator.storage && navigator.storage.getDirectory ? navigator.storage.getDirectory() : null;
}

// The site's database of kept handles: action(store) inside one transaction, its result.
function keptHandles(mode, action) {
  return new Promise((resolve, reject) => {
    const opened = indexedDB.open('tricrux', 1);
    opened.onupgradeneeded = () => opened.result.createObjectStore('kept');
    opened.onerror = () => reject(opened.error);
    opened.onsuccess = () => {
      const done = opened.result.transaction('kept', mode);
      const asked = action(done.objectStore('kept'));
      done.oncomplete = () => { opened.result.close(); resolve(asked && asked.result); };
      done.onerror = () => { opened.result.close(); reject(done.error); };
    };
  });
}

async function forgetKeptZip() {
  try {
    const storage = await keptStorage();
    if (storage) await storage.removeEntry(kKeptZip);
  } catch (error) {
    // Already gone.
  }
}

async function forgetKeptFolder() {
  try {
    await keptHandles('readwrite', (store) => store.delete('library-folder'));
  } catch (error) {
    // Already gone.
  }
}

async function forgetKept() {
  await Promise.all([forgetKeptZip(), forgetKeptFolder()]);
  ui.forgetLibrary.hidden = true;
  ui.takeLibraryAgain.hidden = true;
}

async function keepZip(file) {
  await forgetKeptFolder();
  try {
    const storage = await keptStorage();
    if (!storage) return;
    const writable = await (await storage.getFileHandle(kKeptZip, { create: true })).createWritable();
    await writable.write(file);
    await writable.close();
    ui.forgetLibrary.hidden = false;
  } catch (error) {
    // Without room in the origin's storage the library is taken for this visit alone.
  }
}

async function keepFolder(handle) {
  await forgetKeptZip();
  try {
    await keptHandles('readwrite', (store) => store.put(handle, 'library-folder'));
    ui.forgetLibrary.hidden = false;
  } catch (error) {
    // Kept for this visit alone.
  }
}

// At load: the kept zip, or the kept folder (at once where reading it is still allowed, else
// by a button, since the browser asks only after a click).
async function takeKept() {
  try {
    const storage = await keptStorage();
    const file = storage && await (await storage.getFileHandle(kKeptZip)).getFile();
    if (file && file.size) {
      ui.forgetLibrary.hidden = false;
      chooseLibrary({ libraryZip: new File([file], file.name || kKeptZip) });
      return;
    }
  } catch (error) {
    // No zip kept.
  }
  let folder = null;
  try {
    folder = await keptHandles('readonly', (store) => store.get('library-folder'));
  } catch (error) {
    return;  // no database
  }
  if (!folder) return;
  ui.forgetLibrary.hidden = false;
  if (await folder.queryPermission({ mode: 'read' }) === 'granted') {
    chooseLibraryFolder(folder);
    return;
  }
  ui.takeLibraryAgain.textContent = `Take your library folder ${folder.name} again`;
  ui.takeLibraryAgain.hidden = false;
  ui.libraryState.textContent = `Your library folder ${folder.name} is kept: the browser asks ` +
    'once a visit whether the page may read it again.';
  ui.takeLibraryAgain.onclick = async () => {
    if (await folder.requestPermission({ mode: 'read' }) === 'granted') chooseLibraryFolder(folder);
  };
}

ui.forgetLibrary.addEventListener('click', async () => {
  await forgetKept();
  ui.library.value = '';
  ui.libraryZip.value = '';
  chooseLibrary({ library: [] });
});

// ---- parts of the library, by number or words, placed -----------------------------------------

// The library's parts as the worker lists them (path, name, description), with their search keys.
let partsIndex = [];
let partsKeys = [];
let indexDone = false;

function takeIndex(reply) {
  partsIndex = partsIndex.concat(reply.partsIndex);
  partsKeys = partsKeys.concat(reply.partsIndex.map((p) => searchKey(
    `${p.name.replace(/\.dat$/i, '')} ${p.description}`)));
  indexDone = reply.done;
  for (const k of [0, 1]) if (document.activeElement === placingUi[k].part) suggest(k);
}

function resetIndex() {
  partsIndex = [];
  partsKeys = [];
  indexDone = false;
}

// Each model's placing controls, from the template, with the model's number in their ids.
const placingUi = [0, 1].map((k) => {
  const at = (name) => $(`${name}${k + 1}`);
  const controls = { box: at('placing'), part: at('part'), list: $(`part${k + 1}-list`),
    placement: at('placement'), xyz: [at('x'), at('y'), at('z')], step: at('step'),
    angle: at('angle'), axis: at('axis'), turnBy: at('turn-by'), parts: at('parts'),
    add: at('add-part'), remove: at('remove-part') };
  const nudge = controls.box.querySelector('.nudge');
  const turn = controls.box.querySelector('.turn');
  ['x', 'y', 'z'].forEach((axis, n) => {
    for (const sign of [-1, 1]) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = `${sign < 0 ? '−' : '+'}${axis}`;
      button.setAttribute('aria-label', `Move ${sign < 0 ? 'back' : 'on'} along ${axis} by the step`);
      button.addEventListener('click', () => place(k, moved(current(k).placement, n, sign * Number(controls.step.value))));
      nudge.append(button);
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `⟳${axis}`;
    button.setAttribute('aria-label', `Turn 90 degrees about ${axis}`);
    button.addEventListener('click', () => place(k, turned(current(k).placement, n, 90)));
    turn.append(button);
  });
  return controls;
});

const current = (k) => placings[k].parts[placings[k].current];

// The placing of model k changed: the controls show it, the model becomes its parts, and the
// view draws it (once the typing or clicking pauses).
const redraws = [0, 0];
function placingChanged(k, { draw = true } = {}) {
  const c = placingUi[k];
  const part = current(k);
  c.placement.value = placementText(part.placement);
  c.placement.removeAttribute('aria-invalid');
  c.xyz.forEach((input, n) => { input.value = String(part.placement[n]); });
  c.parts.replaceChildren(...placings[k].parts.map((p, n) => {
    const option = document.createElement('option');
    option.value = String(n);
    option.textContent = `${n + 1}: ${p.name || '(no part yet)'} at ${p.placement.slice(0, 3).join(' ')}`;
    option.selected = n === placings[k].current;
    return option;
  }));
  c.remove.disabled = placings[k].parts.length === 1;
  if (!namedParts(k).length) return;
  sources[k] = { parts: true };
  [ui.model1, ui.model2][k].value = '';
  showSource(k);
  if (!draw) return;
  clearTimeout(redraws[k]);
  redraws[k] = setTimeout(() => drawChosen([k]), 150);
}

function place(k, placement) {
  current(k).placement = placement;
  placingChanged(k);
}

function takePart(k, part) {
  Object.assign(current(k), { path: part.path, name: part.name });
  const c = placingUi[k];
  c.part.value = part.name;
  closeSuggestions(k);
  placingChanged(k);
}

// The search: a listbox of suggestions under the field, kept as the ARIA combobox pattern is.
function closeSuggestions(k) {
  const c = placingUi[k];
  c.list.hidden = true;
  c.list.replaceChildren();
  c.part.setAttribute('aria-expanded', 'false');
  c.part.removeAttribute('aria-activedescendant');
}

function suggest(k) {
  const c = placingUi[k];
  const found = findParts(partsIndex, partsKeys, c.part.value);
  if (!found.length) {
    closeSuggestions(k);
    return;
  }
  c.list.replaceChildren(...found.map((part, n) => {
    const option = document.createElement('li');
    option.id = `part${k + 1}-option${n}`;
    option.setAttribute('role', 'option');
    option.setAttribute('aria-selected', 'false');
    option.dataset.name = part.name;
    option.textContent = `${part.name.replace(/\.dat$/i, '')}  ${part.description}`;
    // Pressed, not clicked: the field keeps its focus.
    option.addEventListener('mousedown', (event) => {
      event.preventDefault();
      takePart(k, part);
    });
    option.found = part;  // (not .part: every element has that)
    return option;
  }));
  c.list.hidden = false;
  c.part.setAttribute('aria-expanded', 'true');
  c.part.removeAttribute('aria-activedescendant');
}

placingUi.forEach((c, k) => {
  c.part.addEventListener('input', () => suggest(k));
  c.part.addEventListener('blur', () => closeSuggestions(k));
  c.part.addEventListener('keydown', (event) => {
    const options = [...c.list.children];
    const active = options.findIndex((o) => o.id === c.part.getAttribute('aria-activedescendant'));
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (!options.length) suggest(k);
      const now = [...c.list.children];
      if (!now.length) return;
      event.preventDefault();
      const next = event.key === 'ArrowDown' ? (active + 1) % now.length
        : (active <= 0 ? now.length : active) - 1;
      now.forEach((o, n) => o.setAttribute('aria-selected', String(n === next)));
      c.part.setAttribute('aria-activedescendant', now[next].id);
      now[next].scrollIntoView({ block: 'nearest' });
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const exact = exactPart(partsIndex, c.part.value);
      if (active >= 0) takePart(k, options[active].found);
      else if (exact) takePart(k, exact);
      else {
        ui.note.textContent = `No part ${c.part.value.trim()} in your library` +
          (indexDone ? '.' : ' yet: its parts are still being read.');
      }
    } else if (event.key === 'Escape') {
      closeSuggestions(k);
    }
  });
  // The twelve numbers typed: taken once they are twelve numbers; else marked, and left as
  // they were when the field is left.
  c.placement.addEventListener('input', () => {
    const placement = parsePlacement(c.placement.value);
    if (!placement) {
      c.placement.setAttribute('aria-invalid', 'true');
      return;
    }
    current(k).placement = placement;
    const typed = c.placement.value;
    placingChanged(k);
    c.placement.value = typed;
  });
  c.placement.addEventListener('change', () => placingChanged(k));
  // x, y and z: their arrow keys step by the chosen step, as the nudge buttons do.
  c.xyz.forEach((input, n) => {
    input.addEventListener('input', () => {
      const v = Number(input.value);
      if (input.value === '' || !Number.isFinite(v)) return;
      const placement = current(k).placement.slice();
      placement[n] = v;
      current(k).placement = parsePlacement(placementText(placement));
      placingChanged(k);
    });
  });
  c.step.addEventListener('change', () => {
    for (const input of c.xyz) input.step = c.step.value;
  });
  c.turnBy.addEventListener('click', () => {
    const degrees = Number(c.angle.value);
    if (Number.isFinite(degrees)) place(k, turned(current(k).placement, c.axis.selectedIndex, degrees));
  });
  c.parts.addEventListener('change', () => {
    placings[k].current = Number(c.parts.value);
    c.part.value = current(k).name;
    placingChanged(k, { draw: false });
  });
  c.add.addEventListener('click', () => {
    placings[k].parts.push({ path: '', name: '', placement: kIdentity.slice() });
    placings[k].current = placings[k].parts.length - 1;
    c.part.value = '';
    placingChanged(k);
    c.part.focus();
  });
  c.remove.addEventListener('click', () => {
    if (placings[k].parts.length === 1) return;
    placings[k].parts.splice(placings[k].current, 1);
    placings[k].current = Math.min(placings[k].current, placings[k].parts.length - 1);
    c.part.value = current(k).name;
    placingChanged(k);
  });
});

function libraryTaken(taken) {
  busy.library = false;
  updateCut();
  resetIndex();
  for (const c of placingUi) c.box.hidden = !taken.root;
  if (!taken.files) libraryMessage = null;
  ui.libraryColours.disabled = !taken.colours;
  if (!taken.colours) ui.libraryColours.checked = false;
  if (taken.error) {
    ui.libraryState.textContent = `That file is no zip the page can read (${taken.error}); ` +
      'the page cuts without a library.';
  } else if (!taken.files) {
    ui.libraryState.textContent = 'No library: the page cuts the faces the two files hold themselves.';
  } else if (!taken.root) {
    ui.libraryState.textContent = `No parts/ or p/ folder in what you chose (${taken.files} ` +
      'files): choose the folder, or the zip, that holds the library\'s parts/ and p/.';
  } else {
    ui.libraryState.textContent = `Library: ${taken.root} (${taken.files} files, ${taken.parts} ` +
      'parts). Every Cut follows the models\' references through it' +
      (taken.colours ? `; the models can be drawn in their colours (${taken.colours} in ` +
        'LDConfig.ldr) with "the library\'s colours" under the view.' : '.') +
      (taken.primitives ? '' : ' It holds no p/ folder, where the primitives that parts are made ' +
        'of lie: choose the folder, or the zip, that holds both parts/ and p/.');
  }
}

// Points link at the bytes (a list of pieces) as a file of that name, or at nothing for null,
// releasing what it pointed at before.
const offered = new Map();  // link -> its object URL
function offer(link, pieces, name) {
  if (offered.has(link)) URL.revokeObjectURL(offered.get(link));
  offered.delete(link);
  if (pieces === null) {
    link.removeAttribute('href');
    link.removeAttribute('download');
    return;
  }
  const url = URL.createObjectURL(new Blob(pieces, { type: 'application/octet-stream' }));
  offered.set(link, url);
  link.href = url;
  link.download = name;
}

function setDownload(bytes, name, lines) {
  ui.download.hidden = bytes === null;
  offer(ui.download, bytes === null ? null : [bytes], name);
  if (bytes === null) return;
  ui.download.textContent = lines === 0
    ? `Download ${name} (${bytes.length} bytes: no line, the models do not meet)`
    : `Download ${name} (${lines === undefined ? '' : `${lines} line${lines === 1 ? '' : 's'}, `}${bytes.length} bytes)`;
}

// The lines into the part: the chosen model's own bytes, unchanged, then a comment line naming
// the other model and the cut's type 2 lines, each line ending as the model's own lines end.
let lastCut = null;  // { names, bytes, lines } of the last Cut that succeeded
const cutModels = new Map();  // the models' bytes and placings of each Cut, until its reply

function lineEndOf(bytes) {
  const text = new TextDecoder('latin1').decode(bytes.subarray(0, 65536));
  return text.includes('\r\n') ? '\r\n' : text.includes('\r') ? '\r' : '\n';
}

// For a model of one placed part, the part's own file from the library, with the lines in the
// part's own coordinates (the placement undone), so that they can go into the part file itself.
let partLinesAsked = 0;
async function showPartWithLines() {
  const asked = ++partLinesAsked;
  ui.partLines.hidden = lastCut === null;
  if (lastCut === null) {
    offer(ui.downloadPart, null);
    return;
  }
  const cut = lastCut;
  const k = ui.partWithLines.value === '2' ? 1 : 0;
  let own = new Uint8Array(cut.bytes[k]);
  let name = cut.names[k].split('/').pop();
  let lines = cut.lines;
  const placed = cut.placed[k];
  const inPart = placed && linesInPart(lines, placed.placement);
  if (inPart) {
    offer(ui.downloadPart, null);
    const bytes = await libraryFile(placed.path);
    if (asked !== partLinesAsked) return;  // chosen again meanwhile
    if (bytes) {
      own = new Uint8Array(bytes);
      name = placed.name.split(/[\\/]/).pop();
      lines = inPart;
    }
  }
  const end = lineEndOf(own);
  const last = own.length ? own[own.length - 1] : 10;
  const added = (last === 10 || last === 13 ? '' : end) +
    [`0 // the lines where ${cut.names[1 - k]} cuts this model, by Tricrux`, ...lines]
      .map((line) => line + end).join('');
  offer(ui.downloadPart, [own, new TextEncoder().encode(added)], name);
  ui.downloadPart.textContent = `Download ${name} with the ${lines.length} ` +
    `line${lines.length === 1 ? '' : 's'} of the cut` + (lines === cut.lines ? '' : ', in its own coordinates');
}
ui.partWithLines.addEventListener('change', showPartWithLines);

// The cut's type 2 lines as text, to read or to copy into another file.
function edgeLines(bytes) {
  return bytes === null ? [] : new TextDecoder().decode(bytes).split(/\r?\n/)
    .filter((line) => line.startsWith('2 '));
}

function showLines(bytes) {
  const text = edgeLines(bytes).join('\n');
  ui.lines.textContent = text ? text + '\n' : '';
  ui.copyLines.disabled = text === '';
}
ui.copyLines.addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(ui.lines.textContent);
    ui.copyLines.textContent = 'Copied';
  } catch (error) {
    // Without clipboard access, select the text for the user to copy.
    getSelection().selectAllChildren(ui.lines);
    ui.copyLines.textContent = 'Selected: copy with Ctrl+C';
  }
  setTimeout(() => { ui.copyLines.textContent = 'Copy the lines'; }, 2000);
});

function finished(message) {
  busy.cut = false;
  updateCut();
  ui.stop.disabled = true;
  ui.progress.hidden = true;
  ui.note.textContent = message;
}

// Stop: the run ends with its worker, and a new worker takes the library; the page stays as it
// was before the Cut, and a next Cut runs as soon as the new worker has the program.
ui.stop.addEventListener('click', () => {
  if (!busy.cut) return;
  worker.terminate();
  ++runs;  // an answer of the stopped run, if any, is not taken
  startWorker();
  if (libraryMessage) chooseLibrary(libraryMessage);
  finished('Stopped: the cut was not finished and nothing was written. Cut again when you like.');
  ui.console.dataset.status = 'stopped';
});

// What to know of the chosen models before a Cut: one file (or one placing) for both, or a
// model that holds nothing a cut reads (as the run of it alone found).
function sameModelTwice() {
  const [one, two] = sources;
  if (!one || !two) return false;
  if (one.parts && two.parts) return placedText(0) === placedText(1);
  if (one.parts || two.parts) return false;
  const [a, b] = [chosenFile(0), chosenFile(1)];
  return a.name === b.name && a.size === b.size && a.lastModified === b.lastModified;
}

function chosenWarning(reply) {
  const name = modelName(reply.slot);
  const m = reply.model;
  if (sameModelTwice()) {
    ui.note.textContent = `${name} is chosen as both models: a model cut with itself gives the ` +
      'lines where its own faces meet. Choose the other model if that is not what you want.';
  } else if (m && !reply.failed && m.triangles === 0) {
    ui.note.textContent = m.references > 0
      ? `${name} holds no faces of its own, only ${m.references} reference${m.references === 1 ? '' : 's'} ` +
        'to other files, which are followed only with your library: choose it above.'
      : `${name} holds no triangles or quadrilaterals (type 3 or 4 lines): a cut with it is empty.`;
  }
}

// What a run found, in plain words: what happened, why, and what to do. Everything comes from
// the run's record (its failure's kind, file, line and name, its counts and limits); the console
// below keeps the program's own bytes.
function plainNote(reply) {
  const r = reply.record;
  if (!r) return `The program ended with status ${reply.status} and said no more.`;
  const library = 'Choose your LDraw library above and Cut again.';
  const before = reply.multiPart ? `${[...new Set(reply.names)].join(' and ')}: cut by the ` +
    'sections of a multi-part file, with no library. ' : '';
  const placed = r.models.map((m, k) => ({ name: reply.names[k], references: m.references }))
    .filter((m, k) => m.references > 0 && (k === 0 || reply.names[1] !== reply.names[0]));
  const references = placed.length
    ? ` ${placed.map((m) => `${m.name} places ${m.references} part${m.references === 1 ? '' : 's'}`).join(', ')} ` +
      `(references to other files) that ${placed.length === 1 && placed[0].references === 1 ? 'was' : 'were'} not read. ${library}`
    : '';
  if (!r.failed) {
    const segments = r.linesWritten;
    const faceless = reply.names.filter((name, k) => r.models[k].triangles === 0);
    const empty = faceless.length && !references
      ? ` ${[...new Set(faceless)].join(' and ')}: no triangles or quadrilaterals (type 3 or ` +
        '4 lines) to cut.' : '';
    const meet = segments === 0 && !references && !empty ? ' The two models do not meet.' : '';
    if (reply.trimmed) {
      return `${before}Trimmed: ${reply.outname} holds what each model keeps, then the cut's ` +
        `${segments} line${segments === 1 ? '' : 's'}.${meet}${empty}`;
    }
    return `${before}Done: ${segments} line${segments === 1 ? '' : 's'} in ${reply.outname}.` +
      `${meet}${empty}${references}`;
  }
  // A file of the library by its place in the library, not by where the page put it.
  const shownFile = reply.through && r.file.startsWith(reply.through + '/')
    ? `${r.file.slice(reply.through.length + 1)} of your library` : r.file;
  const where = r.line > 0 ? `${shownFile}, line ${r.line}` : shownFile;
  switch (r.failure) {
    case 'usage': return 'The program was not given three names.';
    case 'output-is-read':
      return `${reply.outname} is one of the files the cut reads: choose another name for the cut file.`;
    case 'cannot-write':
      if (reply.outname === '') return 'Give the cut file a name, such as cut.ldr, and Cut again.';
      return r.file === reply.outname
        ? `The cut file "${reply.outname}" cannot be made there: give a plain file name, such as cut.ldr.`
        : `The cut could not be written: ${r.message}.`;
    case 'cannot-read': return `A file could not be read: ${where}: ${r.message}`;
    case 'too-many-triangles':
      return `${r.file} holds ${r.models[reply.names.indexOf(r.file) === 1 ? 1 : 0].holds} ` +
        `triangles, more than the ${r.limits.triangles} a file that the page cuts without your ` +
        `library; with it there is no such limit. ${library}`;
    case 'too-large': return `${before}A model is too large to cut: ${r.message}`;
    case 'too-many-segments': return reply.through
      ? `The cut has more than ${r.limits.segments.toLocaleString('en')} lines: too many to write.`
      : `The cut has more than ${r.limits.segments} lines, the most the page finds without your ` +
        `library. ${library}`;
    case 'missing-reference': return reply.through
      ? `A part is missing: '${r.name}' (named in ${where}) is not in your library or beside ` +
        'the model. Is the library complete, and is the name right?'
      : `${before}Nothing was cut: '${r.name}' (named in ${where}) is no section of the file. ` +
        `Without a library its references must be sections of the file itself; for parts of ` +
        `the LDraw library: ${library}`;
    case 'invalid-model': return `${before}${where} cannot be cut: ${r.reason}.`;
    case 'out-of-memory': return 'Not enough memory for these models in this page.';
    default: return `The program ended with status ${reply.status}.`;
  }
}

// The status is set last, once the view is drawn and the link is in place: a reader waiting
// for data-status sees the whole run.
function onReply(event) {
  const reply = event.data;
  if (reply.ready) {
    document.body.dataset.ready = '';
    return;
  }
  if (reply.progress) {
    if (reply.id !== runs) return;
    const { done, total } = reply.progress;
    ui.progress.hidden = false;
    ui.progress.value = total ? done / total : 0;
    ui.note.textContent = `Cutting… ${done.toLocaleString('en')} of ${total.toLocaleString('en')} ` +
      'triangles of the first model tested.';
    return;
  }
  if (reply.listing !== undefined) {
    ui.libraryState.textContent = `Listing the library's folder… ${reply.listing.toLocaleString('en')} ` +
      'files so far (Cut waits for it)';
    return;
  }
  if (reply.partsIndex) {
    takeIndex(reply);
    return;
  }
  if (reply.libraryFile !== undefined) {
    const waiting = libraryFiles.get(reply.libraryFile) || [];
    libraryFiles.delete(reply.libraryFile);
    for (const resolve of waiting) resolve(reply.bytes);
    return;
  }
  if (reply.library) {
    libraryTaken(reply.library);
    drawChosen([0, 1]);
    return;
  }
  if (reply.view !== undefined) {
    // A chosen model, before any Cut; a later choice or a Cut draws over it.
    if (reply.view === asked[reply.slot] && reply.view > viewsAtCut) {
      drawn[reply.slot] = { faces: reply.faces, colours: reply.colours, model: reply.model };
      const none = { faces: new Float32Array(0), colours: null };
      const models = drawn.map((d) => d || none);
      inView = { faces: models.map((d) => d.faces), colours: models.map((d) => d.colours),
        lines: new Float32Array(0), dropped: null };
      ui.showDropped.disabled = true;
      drawInView();
      fitView();
      if (!busy.cut) chosenWarning(reply);
    }
    return;
  }
  if (reply.id !== runs) return;  // an older run's answer
  if (reply.error) {
    setDownload(null);
    lastCut = null;
    showPartWithLines();
    finished(`The program stopped abnormally: ${reply.error}`);
    ui.console.dataset.status = 'error';
    return;
  }
  const text = new TextDecoder().decode(reply.console);
  reply.faces.forEach((faces, k) => { drawn[k] = { faces, colours: reply.colours[k] }; });
  showView(reply);
  setDownload(reply.status === 0 ? reply.output : null, reply.outname,
    reply.record ? reply.record.linesWritten : undefined);
  const models = cutModels.get(reply.id);
  cutModels.clear();
  lastCut = reply.status === 0 && reply.output && models
    ? { names: reply.names, ...models, lines: edgeLines(reply.output) } : null;
  showPartWithLines();
  showLines(reply.status === 0 ? reply.output : null);
  finished(plainNote(reply));
  ui.console.textContent = text;
  ui.console.scrollTop = ui.console.scrollHeight;  // the last lines are the result
  // On a narrow screen the view is below the controls: bring the result into sight.
  if (window.innerWidth < 700) ui.note.scrollIntoView({ block: 'start' });
  ui.console.dataset.status = String(reply.status);
}

function onWorkerError(event) {
  ui.console.dataset.status = 'error';
  finished(`The page's worker failed: ${event.message}`);
}
startWorker();
takeKept();

ui.cut.addEventListener('click', async () => {
  if (!sources[0] || !sources[1]) {
    ui.note.textContent = 'Choose both models first.';
    return;
  }
  const id = ++runs;
  // The Cut's reply draws both models: a view still waiting to be asked for is not.
  for (const k of [0, 1]) clearTimeout(redraws[k]);
  viewsAtCut = views;
  busy.cut = true;
  updateCut();
  ui.stop.disabled = false;
  ui.progress.value = 0;
  ui.console.removeAttribute('data-status');
  ui.console.textContent = '';
  setDownload(null);
  lastCut = null;
  showPartWithLines();
  showLines(null);
  ui.note.textContent = 'Cutting…';
  const reads = [await modelBytes(0), await modelBytes(1)];
  const unreadable = reads.find((read) => read.unreadable);
  if (unreadable) {  // no run: the console keeps no status
    finished(`${unreadable.unreadable} cannot be read again: it changed, or went, after it was ` +
      'chosen, and the browser reads a chosen file only as it was. Choose it again, then Cut.');
    return;
  }
  const bytes = reads.map((read) => read.bytes);
  // What the lines into a model need of it: its bytes, and for a single placed part its
  // placement as it was cut.
  cutModels.set(id, { bytes: bytes.map((b) => b.slice(0)), placed: [0, 1].map((k) => {
    const parts = sources[k].parts ? namedParts(k) : [];
    return parts.length === 1 ? { ...parts[0], placement: parts[0].placement.slice() } : null;
  }) });
  worker.postMessage({
    id,
    models: [0, 1].map((k) => ({ name: modelName(k), bytes: bytes[k] })),
    outname: ui.outname.value,
    trim: ui.trim.checked,
    keep: [ui.keep1.value, ui.keep2.value],
  });
});

// One frame of each material drawn now, while the page loads: a renderer compiles a shader,
// and a software one its whole pipeline, at the first draw, which would otherwise be the first
// Cut's. A small triangle and a segment straight ahead of the camera.
{
  const triangle = new Float32Array([-0.1, -0.1, 5, 0.1, -0.1, 5, 0, 0.1, 5]);
  for (const material of modelMaterials) content.add(faces(triangle.slice(), material));
  content.add(faces(triangle.slice(), modelMaterials[0], new Float32Array(9).fill(0.5), 0));
  content.add(faces(triangle.slice(), modelMaterials[1], new Float32Array(9).fill(0.5), 1));
  content.add(edges(new Float32Array([-0.1, 0, 5, 0.1, 0, 5])));
  render();
  clearView();
}
resize();

// Files dropped anywhere on the page: the library's zip, or the first two model files.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) document.body.classList.remove('dropping');
});
// A dropped file comes with its handle (in Chromium), so that every Cut reads it afresh; a
// dropped folder is the library, kept for the next visit.
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const items = [...event.dataTransfer.items].filter((item) => item.kind === 'file');
  // Both are asked for during the event: after it the list is empty.
  const files = items.map((item) => item.getAsFile());
  const handles = await Promise.all(items.map((item) => (item.getAsFileSystemHandle
    ? item.getAsFileSystemHandle().catch(() => null) : null)));
  const folder = handles.find((h) => h && h.kind === 'directory');
  if (folder) chooseLibraryFolder(folder);
  const zip = files.find((f) => f && /\.zip$/i.test(f.name));
  if (zip) {
    const list = new DataTransfer();
    list.items.add(zip);
    ui.libraryZip.files = list.files;
    ui.libraryZip.dispatchEvent(new Event('change'));
  }
  const models = files.map((file, n) => ({ file, handle: handles[n] }))
    .filter((m) => m.file && m.file !== zip && !(m.handle && m.handle.kind === 'directory')).slice(0, 2);
  models.forEach(({ file, handle }, k) => {
    showChosenFile(k, file);
    chooseFile(k, file, handle && handle.kind === 'file' ? handle : null);
  });
  if (models.length) {
    ui.note.textContent = models.length === 2 ? 'Two models dropped: press Cut.'
      : 'One model dropped, as the first: choose or drop the second.';
  }
});
