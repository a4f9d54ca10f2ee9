// The page's runs, in a Web Worker so that a long cut never freezes the page.
//
// Contract of this room (web/):
// - The page runs the programs themselves, compiled to WebAssembly from the same sources
//   (tricrux.js/.wasm, tricrux-flatten.js/.wasm): nothing of the cut is done in JavaScript.
// - A run is a fresh instance of each program: its files written into its memory, its command
//   line given, end of input on its standard input (so a failure never waits for <Enter>), its
//   standard output and error collected byte for byte in the order written, its exit status
//   returned.
// - With the user's LDraw library (a folder's files, or the library's zip file, given once),
//   every cut is tricrux's flatten mode, `tricrux -L LIBRARY`. A folder is mounted read-only
//   (WORKERFS): the program reads only the files it needs, straight from the user's disk. Of a
//   zip, only its directory is read when it is chosen; before each run the entries the models'
//   references can reach (by every name and folder the program could look them up under) are
//   unpacked, once each, into the program's memory.
// - Without it, a multi-part model (its first line that is not blank is "0 FILE name") is
//   flattened first by tricrux-flatten, with no library: its references must resolve inside it.
//   The cut then reads the flattened faces under the model's own name.
// - The faces and edge lines handed back for the view are read here from the very files the
//   cut read and wrote (with a library, the models as tricrux-flatten flattens them through it),
//   for drawing only.
//
// Requests: { library: [{ path, file }] }  the library from now on (path: "ldraw/parts/x.dat");
//           an empty list forgets it
//           { libraryZip: File }  the library from now on, as a zip
//           { view, models: [{ name, bytes } or null, ...] }  the faces to draw of chosen models
//           { id, models: [{ name, bytes }, { name, bytes }], outname }  a cut
// Replies:  { ready: true } once both programs are compiled;
//           { view, faces: [Float32Array, Float32Array] } for a view request (empty for none);
//           { library: { root, files, parts } } once a library is taken (root '' when it is not
//           one), or { library: { error } };
//           { id, console (Uint8Array), status, program, output (Uint8Array or null), outname,
//             names, flattened: [bool, bool], through (the library's root, or ''), faces: [Float32Array,
//             Float32Array], colours: [Float32Array or null, ...], lines }
//           (colours: each face vertex's red, green, blue from the library's LDConfig.ldr; -1
//           where a face has no colour of its own; null without a palette)
//           (faces and lines are xyz triples; the view takes at most kViewTriangles of a model)
// A program that stops abnormally (a trap) replies { id, error }.
'use strict';

const kModels = '/run/models';  // the files as chosen, for the flattener
const kCut = '/run/cut';        // what the cut reads and writes: its working folder
const kLibrary = '/library';    // where the user's library is mounted

// The library's files, as the page chose them, and the root given to -L: the top folder they
// were chosen in (the one that holds parts/ and p/).
// The library: the chosen folder's files (blobs for WORKERFS), or a zip's entries by their path
// in lower case, with the entries unpacked so far; and the root given to -L: the top folder that
// holds parts/ and p/.
let library = [];
let zipEntries = null;
const unpacked = new Map();  // entry path as in the zip -> bytes
let libraryRoot = '';

function setLibrary(files) {
  library = files.map((f) => ({ name: f.path, data: f.file }));
  zipEntries = null;
  unpacked.clear();
  // The folder chosen is the root; it is a library when it holds parts/ or p/.
  const top = files.length ? files[0].path.split('/')[0] : '';
  const isLibrary = files.some((f) => /^[^/]+\/(parts|p)\//i.test(f.path));
  libraryRoot = isLibrary ? kLibrary + '/' + top : '';
  const parts = files.filter((f) => /^[^/]+\/parts\/[^/]+$/i.test(f.path)).length;
  const config = files.find((f) => f.path.toLowerCase() === top.toLowerCase() + '/ldconfig.ldr');
  palette = isLibrary && config ? readPalette(new FileReaderSync().readAsText(config.file)) : null;
  return { root: isLibrary ? top : '', files: files.length, parts, colours: palette ? palette.size : 0 };
}

// The zip's folder of parts/ and p/ ("ldraw/", or "" when they are at its top).
function zipRoot(paths) {
  for (const path of paths) {
    const m = path.match(/^(.*?)(?:^|\/)(parts|p)\//i);
    if (m) return m[1];
  }
  return null;
}

async function setLibraryZip(file) {
  if (!self.zip) importScripts('zip/zip.min.js');
  self.zip.configure({ useWebWorkers: false });
  const reader = new self.zip.ZipReader(new self.zip.BlobReader(file));
  const entries = await reader.getEntries();
  zipEntries = new Map();
  for (const entry of entries) {
    if (!entry.directory) zipEntries.set(entry.filename.toLowerCase(), entry);
  }
  library = [];
  unpacked.clear();
  const root = zipRoot(entries.map((e) => e.filename));
  libraryRoot = root === null ? '' : kLibrary + (root ? '/' + root : '');
  const prefix = root ? root.toLowerCase() + '/' : '';
  const parts = [...zipEntries.keys()].filter((k) => k.startsWith(prefix + 'parts/') &&
    !k.slice(prefix.length + 6).includes('/')).length;
  const config = root === null ? null : zipEntries.get(prefix + 'ldconfig.ldr');
  palette = config ? readPalette(new TextDecoder().decode(
    await config.getData(new self.zip.Uint8ArrayWriter()))) : null;
  return { root: root === null ? '' : root || file.name, files: zipEntries.size, parts,
    colours: palette ? palette.size : 0 };
}

// The names the type 1 lines of a file reference: the rest of each line after the colour and
// the twelve numbers.
function referencedNames(bytes) {
  const names = [];
  const text = new TextDecoder('latin1').decode(bytes);
  for (const line of text.split(/\r\n|\r|\n/)) {
    const m = line.match(/^\s*1\s+(?:\S+\s+){13}(.*?)\s*$/);
    if (m && m[1]) names.push(m[1].replace(/\\/g, '/').toLowerCase());
  }
  return names;
}

// Unpacks every entry of the zip that a reference below the models may name: in the folder of
// the file that holds it, and in each folder the library is searched in. More than the run
// reads, never less, so the run sees what the unpacked library would give it.
// Runs one after the other: a file taken as unpacked must have had its own references followed.
let unpacking = Promise.resolve();
function unpackNeeded(models) {
  unpacking = unpacking.catch(() => {}).then(() => unpackNow(models));
  return unpacking;
}

async function unpackNow(models) {
  const base = libraryRoot.slice(kLibrary.length + 1).toLowerCase();
  const prefix = base ? base + '/' : '';
  const folders = ['parts/', 'p/', 'models/', 'unofficial/parts/', 'unofficial/p/'].map((f) => prefix + f);
  const queue = models.map((bytes) => ({ folder: null, bytes }));
  while (queue.length) {
    const { folder, bytes } = queue.pop();
    for (const name of referencedNames(bytes)) {
      if (name.startsWith('/') || /^[a-z]:/.test(name) || name.split('/').includes('..')) continue;
      for (const at of folder === null ? folders : [folder, ...folders]) {
        const entry = zipEntries.get(at + name);
        if (!entry || unpacked.has(entry.filename)) continue;
        const data = await entry.getData(new self.zip.Uint8ArrayWriter());
        unpacked.set(entry.filename, data);
        queue.push({ folder: entry.filename.toLowerCase().replace(/[^/]*$/, ''), bytes: data });
      }
    }
  }
}

function mountLibrary(module) {
  module.FS.mkdir(kLibrary);
  if (!zipEntries) {
    module.FS.mount(module.FS.filesystems.WORKERFS, { blobs: library }, kLibrary);
    return;
  }
  // The library's folders, so that it is one even where nothing was unpacked from them.
  for (const folder of ['parts', 'p']) makeFolders(module.FS, libraryRoot + '/' + folder);
  for (const [path, bytes] of unpacked) writeInto(module.FS, kLibrary, path, bytes);
}

// One compiled program, instantiated afresh for every run.
async function compileProgram(base) {
  const response = await fetch(base + '.wasm');
  if (!response.ok) throw new Error(base + '.wasm: ' + response.status);
  return WebAssembly.compile(await response.arrayBuffer());
}

async function instantiate(factory, compiled, consoleBytes) {
  return factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
      return {};
    },
    quit(status, thrown) { throw thrown; },  // the end of main ends the instance, not the worker
    stdin: () => null,  // end of input
    stdout: (byte) => { consoleBytes.push(byte & 255); },
    stderr: (byte) => { consoleBytes.push(byte & 255); },
    print() {},
    printErr() {},
  });
}

function makeFolders(FS, path) {
  let at = '';
  for (const part of path.split('/').filter(Boolean)) {
    at += '/' + part;
    if (!FS.analyzePath(at).exists) FS.mkdir(at);
  }
}

function writeInto(FS, folder, name, bytes) {
  const path = folder + '/' + name;
  makeFolders(FS, path.slice(0, path.lastIndexOf('/')));
  FS.writeFile(path, bytes);
}

function readIfFile(FS, path) {
  const found = FS.analyzePath(path);
  if (!found.exists || !FS.isFile(found.object.mode)) return null;
  return FS.readFile(path);
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// A multi-part file begins with its first section: its first line that is not blank is
// "0 FILE name". Sections further down a plain file are read by the cut as they stand.
function isMultiPart(bytes) {
  const text = new TextDecoder('latin1').decode(bytes.subarray(0, 4096));
  return /^\s*0[ \t]+FILE[ \t]/.test(text);
}

// The names the programs are given: the chosen files' own names. Two different files of one
// name cannot share the cut's folder, so the second then lives in a folder "2".
function runNames(models) {
  const names = [models[0].name, models[1].name];
  if (names[0] === names[1] && !sameBytes(models[0].bytes, models[1].bytes)) {
    names[1] = '2/' + names[1];
  }
  return names;
}

// The view draws at most this many triangles of a model: a flattened model may hold millions,
// more than a page should hold twice over for a picture (the cut itself takes 1000).
const kViewTriangles = 200000;

// Triangles of the type 3 and 4 lines, and segments of the type 2 lines, as flat xyz arrays.
// With colours (an array) and a palette, each face's vertices also get the colour its line
// names, as red, green, blue in [0, 1]; colour 16 (no colour of its own) stays the model's.
function readForView(bytes, wantFaces, colours) {
  const values = [];
  const room = kViewTriangles * 9;
  const text = new TextDecoder('latin1').decode(bytes);
  for (const line of text.split('\n')) {
    if (values.length >= room) break;
    const f = line.trim().split(/\s+/);
    const type = f[0];
    const n = wantFaces ? (type === '3' ? 9 : type === '4' ? 12 : 0) : (type === '2' ? 6 : 0);
    if (n === 0 || f.length < 2 + n) continue;
    const p = f.slice(2, 2 + n).map(Number);
    if (!p.every(Number.isFinite)) continue;
    if (n === 12) values.push(...p.slice(0, 9), ...p.slice(0, 3), ...p.slice(6, 12));
    else values.push(...p);
    if (colours) {
      const rgb = colourOf(f[1]);
      for (let v = 0; v < (n === 12 ? 6 : 3); ++v) colours.push(...rgb);
    }
  }
  return new Float32Array(values);
}

// The library's colours (LDConfig.ldr, "0 !COLOUR name CODE n VALUE #RRGGBB ..."), by code.
let palette = null;
const kNoColour = [-1, -1, -1];  // the model's own colour

function readPalette(text) {
  const colours = new Map();
  for (const m of text.matchAll(/^\s*0\s+!COLOUR\s+\S+\s+CODE\s+(\d+)\s+VALUE\s+#([0-9A-Fa-f]{6})/gm)) {
    colours.set(m[1], rgbOf(m[2]));
  }
  return colours.size ? colours : null;
}

function rgbOf(hex) {
  return [0, 2, 4].map((k) => parseInt(hex.slice(k, k + 2), 16) / 255);
}

// A colour token: a code of the palette, or a direct colour 0x2RRGGBB.
function colourOf(token) {
  const direct = /^0x2([0-9A-Fa-f]{6})$/.exec(token || '');
  if (direct) return rgbOf(direct[1]);
  return (token !== '16' && palette && palette.get(token)) || kNoColour;
}

// The faces of a model file to draw, and their colours where the library has a palette.
function facesOf(bytes) {
  const colours = palette ? [] : null;
  const faces = readForView(bytes, true, colours);
  return { faces, colours: colours ? new Float32Array(colours) : null };
}

// tricrux-flatten on one model, through the library when there is one, its console written into
// consoleBytes: its status and the flattened file's bytes (null after a failure).
async function flattenModel(programs, name, bytes, consoleBytes) {
  const flatten = await instantiate(self.createTricruxFlatten, programs.flatten, consoleBytes);
  if (libraryRoot) mountLibrary(flatten);
  writeInto(flatten.FS, kModels, name, bytes);
  makeFolders(flatten.FS, kCut + '/' + name.slice(0, name.lastIndexOf('/') + 1));
  flatten.FS.chdir(kModels);
  const library = libraryRoot ? ['-L', libraryRoot] : [];
  const status = flatten.callMain([...library, name, '../cut/' + name]);
  if (status !== 0) return { status, flat: null };
  // Emscripten's umask stands at 0777, so the flattener gives its new file no permission bits;
  // in this memory the file is the page's alone.
  flatten.FS.chmod(kCut + '/' + name, 0o644);
  return { status, flat: flatten.FS.readFile(kCut + '/' + name) };
}

// The faces of a chosen model as a cut would read them: flattened through the library, or
// (without one) a multi-part file flattened by its own sections, or the file's own faces.
async function facesToDraw(programs, name, bytes) {
  if (zipEntries) await unpackNeeded([bytes]);
  if (!libraryRoot && !isMultiPart(bytes)) return facesOf(bytes);
  const { flat } = await flattenModel(programs, name, bytes, []);
  return facesOf(flat || new Uint8Array(0));
}

// The cut itself: tricrux on the two files (in flatten mode through the library when there is
// one), its console written into consoleBytes. Returns its status and the cut file's bytes, or
// null where the program created none.
async function cut(programs, names, inputs, outname, consoleBytes) {
  const tricrux = await instantiate(self.createTricrux, programs.tricrux, consoleBytes);
  const FS = tricrux.FS;
  if (libraryRoot) mountLibrary(tricrux);
  writeInto(FS, kCut, names[0], inputs[0]);
  if (names[1] !== names[0]) writeInto(FS, kCut, names[1], inputs[1]);
  FS.chdir(kCut);
  const outPath = kCut + '/' + outname;
  // What the run wrote is the output only when the program created it: a name that is one of
  // the inputs is refused by the program and must not come back as its output.
  // (An empty name gives the cut's own folder, which exists: no output either.)
  const existed = FS.analyzePath(outPath).exists;
  const library = libraryRoot ? ['-L', libraryRoot] : [];
  const status = tricrux.callMain([...library, names[0], names[1], outname]);
  if (existed || !FS.analyzePath(outPath).exists) return { status, output: null };
  // Flatten mode makes its file as the flattener does, with no permission bits (see above).
  FS.chmod(outPath, 0o644);
  return { status, output: readIfFile(FS, outPath) };
}

async function runPair(programs, request) {
  const consoleBytes = [];
  const inputs = request.models.map((m) => new Uint8Array(m.bytes));
  const names = runNames(request.models.map((m, k) => ({ name: m.name, bytes: inputs[k] })));
  const flattened = [false, false];
  const reply = { id: request.id, outname: request.outname, names, flattened, through: libraryRoot };
  const finish = (program, status, output) => Object.assign(reply, {
    program, status, output, console: new Uint8Array(consoleBytes),
  });

  if (zipEntries) await unpackNeeded(inputs);
  // Without a library, a multi-part file is flattened first by its own sections.
  for (let k = 0; k < 2 && !libraryRoot; ++k) {
    if (k === 1 && names[1] === names[0]) {  // one file chosen twice: one file read twice
      inputs[1] = inputs[0];
      flattened[1] = flattened[0];
      break;
    }
    if (!isMultiPart(inputs[k])) continue;
    const { status, flat } = await flattenModel(programs, names[k], inputs[k], consoleBytes);
    if (status !== 0) return finish('tricrux-flatten', status, null);
    inputs[k] = flat;
    flattened[k] = true;
  }

  const { status, output } = await cut(programs, names, inputs, request.outname, consoleBytes);
  finish('tricrux', status, output);
  const drawn = libraryRoot
    ? [await facesToDraw(programs, names[0], inputs[0]), await facesToDraw(programs, names[1], inputs[1])]
    : [facesOf(inputs[0]), facesOf(inputs[1])];
  reply.faces = drawn.map((d) => d.faces);
  reply.colours = drawn.map((d) => d.colours);
  reply.lines = output && status === 0 ? readForView(output, false) : new Float32Array(0);
  return reply;
}

if (typeof importScripts === 'function') {
  importScripts('tricrux.js', 'tricrux-flatten.js');
  const ready = Promise.all([compileProgram('tricrux'), compileProgram('tricrux-flatten')])
    .then(([tricrux, flatten]) => ({ tricrux, flatten }));
  // Runs of each program on small models while the page loads: a cut, a flatten-mode cut and a
  // flattening, so that the code a first Cut runs is compiled and the first Cut finds it warm.
  const kWarm = {
    'a.ldr': '4 16 0 0 0 4 0 0 4 4 0 0 4 0\n',
    'b.ldr': '3 16 -1 1 -1 5 1 -1 2 1 3\n',
    'm.ldr': '0 FILE m.ldr\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 s.dat\n0 FILE s.dat\n' +
      '4 16 0 0 0 4 0 0 4 4 0 0 4 0\n',
  };
  const warm = ready.then(async (programs) => {
    for (const [factory, compiled, args] of [
      [self.createTricrux, programs.tricrux, ['a.ldr', 'b.ldr', 'c.ldr']],
      [self.createTricrux, programs.tricrux, ['--flatten', 'm.ldr', 'b.ldr', 'c.ldr']],
      [self.createTricruxFlatten, programs.flatten, ['m.ldr', 'c.ldr']]]) {
      const program = await instantiate(factory, compiled, []);
      for (const [name, text] of Object.entries(kWarm)) {
        program.FS.writeFile('/' + name, new TextEncoder().encode(text));
      }
      program.FS.chdir('/');
      program.callMain(args);
    }
  });
  warm.then(() => self.postMessage({ ready: true }),
    (error) => self.postMessage({ error: String(error && error.stack || error) }));
  self.onmessage = async (event) => {
    if (event.data.library || event.data.libraryZip) {
      try {
        const taken = event.data.library ? setLibrary(event.data.library)
          : await setLibraryZip(event.data.libraryZip);
        self.postMessage({ library: taken });
      } catch (error) {
        zipEntries = null;
        library = [];
        libraryRoot = '';
        palette = null;
        self.postMessage({ library: { error: String(error && error.message || error) } });
      }
      return;
    }
    if (event.data.view !== undefined) {
      const programs = await ready;
      const drawn = [];
      for (const model of event.data.models) {
        drawn.push(model ? await facesToDraw(programs, model.name, new Uint8Array(model.bytes))
          : facesOf(new Uint8Array(0)));
      }
      const faces = drawn.map((d) => d.faces), colours = drawn.map((d) => d.colours);
      self.postMessage({ view: event.data.view, faces, colours },
        [...faces, ...colours].filter(Boolean).map((f) => f.buffer));
      return;
    }
    try {
      const reply = await runPair(await ready, event.data);
      const moved = [reply.console, reply.output, reply.lines, ...(reply.faces || []),
        ...(reply.colours || [])];
      self.postMessage(reply, moved.filter(Boolean).map((array) => array.buffer));
    } catch (error) {
      // The file system's errors carry only their number.
      const errno = error && error.errno !== undefined ? ` (errno ${error.errno})` : '';
      self.postMessage({ id: event.data.id, error: String(error && error.stack || error) + errno });
    }
  };
}
