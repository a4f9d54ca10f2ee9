// The page's runs, in a Web Worker so that a long cut never freezes the page.
//
// Contract of this room (web/):
// - The page runs the program itself, compiled to WebAssembly from the same sources
//   (tricrux.js/.wasm): nothing of the cut is done in JavaScript, and nothing of the program's
//   words is read here. Each run is a fresh instance: its files written into its memory, its
//   command line given, end of input on its standard input (so a failure never waits for
//   <Enter>), its standard output and error collected byte for byte in the order written, its
//   exit status returned, and its record (TRICRUX_RECORD: what the run found as data, with each
//   model's faces as the cut read them and the cut's lines) read back.
// - With the user's LDraw library (a folder's files, or the library's zip file, given once),
//   every run is tricrux's flatten mode, `tricrux -L LIBRARY`. The library is mounted read-only
//   (WORKERFS), and the program opens what it needs by its own rules: a folder's files are read
//   straight from the user's disk, a zip's entries unpacked the first time a run reads them
//   (only the zip's directory is read when it is chosen).
// - Without it, a multi-part model (its first line that is not blank is "0 FILE name") is cut
//   in flatten mode with no library, `tricrux --flatten`: its references must be its sections.
// - One run per Cut, and one per model chosen: the view draws the faces that run read.
//
// Requests: { library: [{ path, file }] }  the library from now on (path: "ldraw/parts/x.dat");
//           an empty list forgets it
//           { libraryZip: File }  the library from now on, as a zip
//           { libraryFolder: FileSystemDirectoryHandle }  the library from now on, listed here
//           { libraryFile: path }  the bytes of one file of the library (path as in the index)
//           { view, slot, model: { name, bytes } }  the faces to draw of a chosen model
//           { id, models: [{ name, bytes }, { name, bytes }], outname }  a cut
// Replies:  { ready: true } once the program is compiled;
//           { view, slot, faces: Float32Array, colours: Float32Array or null, model (its record:
//             triangles, references), failed } for a view request;
//           { library: { root, files, parts, colours } } once a library is taken (root '' when it
//           is not one), or { library: { error } }; before it, for a folder's handle,
//           { listing: files } as its files are listed;
//           { partsIndex: [{ path, name, description }], done } after it, in pieces: the part
//           files of parts/ (path below the library's root, name as a reference gives it), each
//           with its first line's words; done on the last piece;
//           { libraryFile: path, bytes (ArrayBuffer or null) } for a libraryFile request;
//           { id, progress: { done, total } } as a cut goes: triangles of model 1 tested;
//           { id, console (Uint8Array), status, output (Uint8Array or null), outname, names,
//             multiPart, through (the library's root, or ''), record, faces: [Float32Array,
//             Float32Array], colours: [Float32Array or null, ...], lines: Float32Array }
//           (record: the run's result.json; faces and lines are xyz triples, colours r g b per
//           face vertex, -1 where a face has no colour of its own)
// A program that stops abnormally (a trap) replies { id, error }.
import { Inflate, inflateSync } from 'fflate';

const kCut = '/run/cut';        // what the cut reads and writes: its working folder
const kRecord = '/run/record';  // where the run writes its record
const kEmpty = '/run/empty.ldr';  // the other model of a run for one model's view
const kLibrary = '/library';    // where the user's library is mounted

// The library: the chosen folder's files, or the zip's entries, as blobs for WORKERFS; and the
// root given to -L: the top folder that holds parts/ and p/.
let library = [];
let libraryRoot = '';

function setLibrary(files) {
  library = files.map((f) => ({ name: f.path, data: f.file }));
  // The folder chosen is the root; it is a library when it holds parts/ or p/.
  const top = files.length ? files[0].path.split('/')[0] : '';
  const isLibrary = files.some((f) => /^[^/]+\/(parts|p)\//i.test(f.path));
  libraryRoot = isLibrary ? kLibrary + '/' + top : '';
  const parts = files.filter((f) => /^[^/]+\/parts\/[^/]+$/i.test(f.path)).length;
  const primitives = files.filter((f) => /^[^/]+\/p\//i.test(f.path)).length;
  return { root: isLibrary ? top : '', files: files.length, parts, primitives };
}

// The zip's folder of parts/ and p/ ("ldraw/", or "" when they are at its top).
function zipRoot(paths) {
  for (const path of paths) {
    const m = path.match(/^(.*?)(?:^|\/)(parts|p)\//i);
    if (m) return m[1];
  }
  return null;
}

// An entry of the zip as WORKERFS takes a file: its size, and its bytes unpacked the first time
// the program reads it (synchronously: the program's reads are), kept for later runs.
function lazyEntry(file, entry) {
  let bytes = null;
  const unpacked = () => {
    if (!bytes) {
      const reader = new FileReaderSync();
      const header = new DataView(reader.readAsArrayBuffer(file.slice(entry.offset, entry.offset + 30)));
      const start = entry.offset + 30 + header.getUint16(26, true) + header.getUint16(28, true);
      const raw = new Uint8Array(reader.readAsArrayBuffer(file.slice(start, start + entry.compressedSize)));
      bytes = new Blob([entry.compressionMethod === 0 ? raw : inflateSync(raw)]);
    }
    return bytes;
  };
  // The first bytes alone, for the index of parts: as much of the entry as that takes.
  const head = async () => {
    if (bytes) return new Uint8Array(await bytes.slice(0, kHeadBytes).arrayBuffer());
    const header = new DataView(await file.slice(entry.offset, entry.offset + 30).arrayBuffer());
    const start = entry.offset + 30 + header.getUint16(26, true) + header.getUint16(28, true);
    const take = Math.min(entry.compressedSize, kHeadBytes * 2);
    const raw = new Uint8Array(await file.slice(start, start + take).arrayBuffer());
    if (entry.compressionMethod === 0) return raw.subarray(0, kHeadBytes);
    const out = [];
    const inflater = new Inflate((chunk) => { out.push(chunk); });
    inflater.push(raw, take === entry.compressedSize);
    return out.length ? out[0] : new Uint8Array(0);
  };
  return { size: entry.uncompressedSize, slice: (from, to) => unpacked().slice(from, to), head };
}

// Of a zip only the directory is read here; the program opens what it needs, by its own rules.
async function setLibraryZip(file) {
  if (!self.zip) importScripts('zip/zip.min.js');
  self.zip.configure({ useWebWorkers: false });
  const reader = new self.zip.ZipReader(new self.zip.BlobReader(file));
  const entries = (await reader.getEntries()).filter((e) => !e.directory);
  library = entries.map((e) => ({ name: e.filename, data: lazyEntry(file, e) }));
  const root = zipRoot(entries.map((e) => e.filename));
  libraryRoot = root === null ? '' : kLibrary + (root ? '/' + root : '');
  const prefix = root ? root.toLowerCase() + '/' : '';
  const parts = entries.filter((e) => {
    const name = e.filename.toLowerCase();
    return name.startsWith(prefix + 'parts/') && !name.slice(prefix.length + 6).includes('/');
  }).length;
  const primitives = entries.filter((e) => e.filename.toLowerCase().startsWith(prefix + 'p/')).length;
  return { root: root === null ? '' : root || file.name, files: entries.length, parts, primitives };
}

// A folder given by its handle (dropped on the page, or chosen through the browser's folder
// picker): its files listed, with the count told as the listing goes.
async function listFolder(handle) {
  const files = [];
  let told = 0;
  const walk = async (folder, path) => {
    for await (const entry of folder.values()) {
      const at = path + '/' + entry.name;
      if (entry.kind === 'directory') {
        await walk(entry, at);
      } else {
        files.push({ path: at, file: await entry.getFile() });
        if (files.length - told >= 500) {
          told = files.length;
          self.postMessage({ listing: told });
        }
      }
    }
  };
  await walk(handle, handle.name);
  return files;
}

// The first line of a file's bytes, as the words of its description ("0 Brick  2 x  4").
function firstLine(bytes) {
  const text = new TextDecoder('latin1').decode(bytes);
  const line = text.split(/\r\n|\r|\n/)[0].trim();
  return line.startsWith('0 ') || line === '0' ? line.slice(1).trim() : '';
}

// At most this many bytes of each part file are read for its first line.
const kHeadBytes = 512;

// The start of an entry's bytes without unpacking all of it (the library's zip), or of a file.
async function headOf(data) {
  if (data.head) return data.head();
  return new Uint8Array(await data.slice(0, kHeadBytes).arrayBuffer());
}

// The part files of the library's parts/ folder (not its subfolders), each with its first line,
// sent to the page in pieces as they are read.
async function sendPartsIndex() {
  const root = libraryRoot.slice(kLibrary.length + 1);
  const prefix = (root ? root + '/' : '') + 'parts/';
  const parts = library.filter((f) => f.name.toLowerCase().startsWith(prefix.toLowerCase()) &&
    !f.name.slice(prefix.length).includes('/') && /\.dat$/i.test(f.name));
  parts.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const at = libraryRoot;
  let piece = [];
  for (let i = 0; i < parts.length; ++i) {
    if (libraryRoot !== at) return;  // another library was chosen meanwhile
    const f = parts[i];
    let description = '';
    try {
      description = firstLine(await headOf(f.data));
    } catch (error) {
      // A file that cannot be read is still offered by its number.
    }
    piece.push({ path: f.name.slice(root ? root.length + 1 : 0), name: f.name.slice(prefix.length),
      description });
    if (piece.length === 2000 || i === parts.length - 1) {
      self.postMessage({ partsIndex: piece, done: i === parts.length - 1 });
      piece = [];
    }
  }
  if (!parts.length) self.postMessage({ partsIndex: [], done: true });
}

// One file of the library, by its path below the library's root.
async function libraryFileBytes(path) {
  const root = libraryRoot.slice(kLibrary.length + 1);
  const full = ((root ? root + '/' : '') + path).toLowerCase();
  const found = library.find((f) => f.name.toLowerCase() === full);
  return found ? found.data.slice(0, found.data.size).arrayBuffer() : null;
}

function mountLibrary(module) {
  module.FS.mkdir(kLibrary);
  module.FS.mount(module.FS.filesystems.WORKERFS, { blobs: library }, kLibrary);
}

// One compiled program, instantiated afresh for every run.
async function compileProgram(base) {
  const response = await fetch(base + '.wasm');
  if (!response.ok) throw new Error(base + '.wasm: ' + response.status);
  return WebAssembly.compile(await response.arrayBuffer());
}

async function instantiate(factory, compiled, consoleBytes, onProgress = null) {
  return factory({
    onProgress,  // the run's own progress: triangles of model 1 tested, of all
    // The page's one variable: where the run writes its record.
    preRun: [(module) => { module.ENV.TRICRUX_RECORD = kRecord; }],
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

// The run's record: result.json and its arrays of float32 values (empty where the run had none).
function readRecord(FS) {
  const text = readIfFile(FS, kRecord + '/result.json');
  if (!text) return null;
  const record = JSON.parse(new TextDecoder().decode(text));
  const floats = (name) => {
    const bytes = readIfFile(FS, `${kRecord}/${name}.bin`);
    return bytes ? new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4) : new Float32Array(0);
  };
  record.faces = [floats('faces1'), floats('faces2')];
  record.colours = [floats('colours1'), floats('colours2')].map((c) => (c.length ? c : null));
  record.lines = floats('lines');
  // A trim's pieces, kept and dropped, and their colours.
  record.kept = [floats('kept1'), floats('kept2')];
  record.dropped = [floats('dropped1'), floats('dropped2')];
  record.keptColours = [floats('keptcolours1'), floats('keptcolours2')].map((c) => (c.length ? c : null));
  record.droppedColours = [floats('droppedcolours1'), floats('droppedcolours2')].map((c) => (c.length ? c : null));
  return record;
}

// One run of tricrux on files (name -> bytes, written into the cut's folder) with args: its
// status, its record, and the file it created at outPath (null where it created none).
async function runTricrux(programs, args, files, outPath, consoleBytes, onProgress = null) {
  const tricrux = await instantiate(self.createTricrux, programs.tricrux, consoleBytes, onProgress);
  const FS = tricrux.FS;
  if (libraryRoot) mountLibrary(tricrux);
  makeFolders(FS, kCut);
  makeFolders(FS, kRecord);
  FS.writeFile(kEmpty, new Uint8Array(0));
  for (const [name, bytes] of files) writeInto(FS, kCut, name, bytes);
  FS.chdir(kCut);
  // What the run wrote is the output only when the program created it: a name that is one of
  // the inputs is refused by the program and must not come back as its output.
  // (An empty name gives the cut's own folder, which exists: no output either.)
  const existed = outPath !== null && FS.analyzePath(outPath).exists;
  const status = tricrux.callMain(args);
  const record = readRecord(FS);
  let output = null;
  if (outPath !== null && !existed && FS.analyzePath(outPath).exists) {
    // Emscripten's umask stands at 0777, so a new file has no permission bits; in this memory
    // the file is the page's alone.
    FS.chmod(outPath, 0o644);
    output = readIfFile(FS, outPath);
  }
  return { status, record, output };
}

// The options of a run: the library, or flatten mode by sections for a multi-part model.
function optionsFor(models) {
  if (libraryRoot) return ['-L', libraryRoot];
  return models.some(isMultiPart) ? ['--flatten'] : [];
}

// The faces of one chosen model, as a cut would read them: one run of it against nothing.
async function facesToDraw(programs, name, bytes) {
  const { record } = await runTricrux(programs, [...optionsFor([bytes]), name, kEmpty,
    '/run/view.ldr'], [[name, bytes]], null, []);
  return record ? { faces: record.faces[0], colours: record.colours[0], model: record.models[0],
    failed: record.failed } : { faces: new Float32Array(0), colours: null, model: null, failed: true };
}

async function runPair(programs, request) {
  const consoleBytes = [];
  const inputs = request.models.map((m) => new Uint8Array(m.bytes));
  const names = runNames(request.models.map((m, k) => ({ name: m.name, bytes: inputs[k] })));
  // A trim is an option of flatten mode: with a library, or by the files' own sections.
  const trim = request.trim ? ['--trim', ...request.keep.flatMap((keep, k) =>
    (keep === 'outside' ? [] : ['--keep', `${k + 1}:${keep}`]))] : [];
  const options = trim.length && !libraryRoot ? trim : [...optionsFor(inputs), ...trim];
  const files = names[1] === names[0] ? [[names[0], inputs[0]]] : [[names[0], inputs[0]], [names[1], inputs[1]]];
  // The run's progress, to the page at most ten times a second.
  let told = 0;
  const progress = (done, total) => {
    const now = performance.now();
    if (now - told < 100 && done < total) return;
    told = now;
    self.postMessage({ id: request.id, progress: { done, total } });
  };
  const { status, record, output } = await runTricrux(programs,
    [...options, names[0], names[1], request.outname], files, kCut + '/' + request.outname,
    consoleBytes, progress);
  return {
    id: request.id, outname: request.outname, names, through: libraryRoot,
    multiPart: !libraryRoot && optionsFor(inputs).length > 0,
    status, output, console: new Uint8Array(consoleBytes), record,
    faces: record ? record.faces : [new Float32Array(0), new Float32Array(0)],
    colours: record ? record.colours : [null, null],
    // After a trim that succeeded, what each model kept and dropped, in place of its faces.
    trimmed: record && status === 0 && record.models.every((m) => m.trimmed)
      ? { kept: record.kept, dropped: record.dropped, keptColours: record.keptColours,
        droppedColours: record.droppedColours } : null,
    lines: record && status === 0 ? record.lines : new Float32Array(0),
  };
}

// The library's colours, as the program reads them: a run on nothing through it.
async function paletteColours(programs) {
  if (!libraryRoot) return 0;
  const { record } = await runTricrux(programs, ['-L', libraryRoot, kEmpty, kEmpty, '/run/probe.ldr'],
    [], null, []);
  return record ? record.paletteColours : 0;
}

if (typeof importScripts === 'function') {
  importScripts('tricrux.js');
  const ready = compileProgram('tricrux').then((tricrux) => ({ tricrux }));
  // Runs of the program on small models while the page loads: a cut and a flatten-mode cut, so
  // that the code a first Cut runs is compiled and the first Cut finds it warm.
  const kWarm = {
    'a.ldr': '4 16 0 0 0 4 0 0 4 4 0 0 4 0\n',
    'b.ldr': '3 16 -1 1 -1 5 1 -1 2 1 3\n',
    'm.ldr': '0 FILE m.ldr\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 s.dat\n0 FILE s.dat\n' +
      '4 16 0 0 0 4 0 0 4 4 0 0 4 0\n',
  };
  const warm = ready.then(async (programs) => {
    const files = Object.entries(kWarm).map(([name, text]) => [name, new TextEncoder().encode(text)]);
    for (const args of [['a.ldr', 'b.ldr', 'c.ldr'], ['--flatten', 'm.ldr', 'b.ldr', 'c.ldr']]) {
      await runTricrux(programs, args, files, null, []);
    }
  });
  warm.then(() => self.postMessage({ ready: true }),
    (error) => self.postMessage({ error: String(error && error.stack || error) }));
  self.onmessage = async (event) => {
    if (event.data.libraryFile !== undefined) {
      const bytes = await libraryFileBytes(event.data.libraryFile).catch(() => null);
      self.postMessage({ libraryFile: event.data.libraryFile, bytes }, bytes ? [bytes] : []);
      return;
    }
    if (event.data.library || event.data.libraryZip || event.data.libraryFolder) {
      try {
        const taken = event.data.library ? setLibrary(event.data.library)
          : event.data.libraryZip ? await setLibraryZip(event.data.libraryZip)
            : setLibrary(await listFolder(event.data.libraryFolder));
        taken.colours = await paletteColours(await ready);
        self.postMessage({ library: taken });
        if (libraryRoot) sendPartsIndex();
      } catch (error) {
        library = [];
        libraryRoot = '';
        self.postMessage({ library: { error: String(error && error.message || error) } });
      }
      return;
    }
    if (event.data.view !== undefined) {
      const { faces, colours, model, failed } = await facesToDraw(await ready,
        event.data.model.name, new Uint8Array(event.data.model.bytes));
      self.postMessage({ view: event.data.view, slot: event.data.slot, faces, colours, model, failed },
        [faces, colours].filter(Boolean).map((f) => f.buffer));
      return;
    }
    try {
      const reply = await runPair(await ready, event.data);
      const trimmed = reply.trimmed ? [...reply.trimmed.kept, ...reply.trimmed.dropped,
        ...reply.trimmed.keptColours, ...reply.trimmed.droppedColours] : [];
      const moved = [reply.console, reply.output, reply.lines, ...reply.faces, ...reply.colours, ...trimmed];
      // Each array once: a record's arrays are also the reply's.
      if (reply.record) {
        for (const name of ['faces', 'colours', 'lines', 'kept', 'dropped', 'keptColours', 'droppedColours']) {
          delete reply.record[name];
        }
      }
      self.postMessage(reply, [...new Set(moved.filter(Boolean).map((array) => array.buffer))]);
    } catch (error) {
      // The file system's errors carry only their number.
      const errno = error && error.errno !== undefined ? ` (errno ${error.errno})` : '';
      self.postMessage({ id: event.data.id, error: String(error && error.stack || error) + errno });
    }
  };
}
