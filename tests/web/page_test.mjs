// The page in a real browser (headless Chromium), as a person uses it: choose two files, name
// the cut, press Cut. Every run must show the same console bytes and exit status, and offer the
// same output bytes, as the native programs give for the same files and names; the view must
// show red exactly when there is a cut; nothing may be loaded from outside the site.
//
//   node tests/web/page_test.mjs --site build-web/site --tricrux build/tricrux
//        --flatten build/tricrux-flatten [--data tests/data] [--examples examples]
//        [--screenshot FILE] [--screenshot-real FILE] [--chromium PATH]
//
// Chromium is found on PATH (chromium, chromium-browser, google-chrome) unless --chromium or
// TRICRUX_CHROMIUM names it.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { formatF, linesInPart } from '../../web/placing.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const puppeteer = createRequire(path.join(root, 'web/package.json'))('puppeteer-core');

function options() {
  const o = { data: path.join(root, 'tests/data'), examples: path.join(root, 'examples') };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const need of ['site', 'tricrux', 'flatten']) {
    if (!o[need]) throw new Error(`--${need} is required`);
  }
  return o;
}

function findChromium(o) {
  if (o.chromium) return o.chromium;
  if (process.env.TRICRUX_CHROMIUM) return process.env.TRICRUX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no Chromium on PATH: install it (Debian: chromium) or pass --chromium');
}

// The site as static files on a loopback port.
function serve(site) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.txt': 'text/plain' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(site, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(path.resolve(site)) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- the native programs, run in a scratch folder with the same names ----------------------

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tricrux-page-'));
let scratchRuns = 0;

// models: [{ name, bytes }] as the page is given them; returns what a person would see. With a
// library, the run is tricrux's flatten mode through it, as the page's is; without one, a
// multi-part model is cut in flatten mode by its own sections (--flatten, no LDRAWDIR).
function nativeRun(o, models, outname, library, extra = []) {
  const dir = path.join(scratch, `native${++scratchRuns}`);
  fs.mkdirSync(path.join(dir, 'cut'), { recursive: true });
  const names = [models[0].name, models[1].name];
  if (names[0] === names[1] && !models[0].bytes.equals(models[1].bytes)) names[1] = `2/${names[1]}`;
  for (let k = 0; k < 2; ++k) {
    const file = path.join(dir, 'cut', names[k]);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, models[k].bytes);
  }
  const multiPart = models.some((m) => /^\s*0[ \t]+FILE[ \t]/.test(m.bytes.subarray(0, 4096).toString('latin1')));
  const options = [...(library ? ['-L', path.resolve(library)] : multiPart && !extra.length ? ['--flatten'] : []), ...extra];
  const env = { ...process.env };
  delete env.LDRAWDIR;
  // One stream for both, as a console shows them: the notes on standard error come after the
  // report they follow.
  const done = spawnSync('sh', ['-c', 'exec "$@" 2>&1', 'sh', path.resolve(o.tricrux), ...options,
    names[0], names[1], outname], { cwd: path.join(dir, 'cut'), input: '', env });
  const outPath = path.join(dir, 'cut', outname);
  const existed = models.some((m, k) => names[k] === outname);
  const written = outname !== '' && !existed && fs.existsSync(outPath) && fs.statSync(outPath).isFile();
  // A failed run offers nothing to download, whatever file it left.
  const cut = written && done.status === 0 ? fs.readFileSync(outPath) : null;
  return { console: done.stdout, status: done.status, output: cut };
}

// ---- the page ------------------------------------------------------------------------------

let mouseClicks = 0;

async function pageRun(page, files, outname) {
  const [one, two] = await Promise.all([page.$('input#model1'), page.$('input#model2')]);
  await one.uploadFile(files[0]);
  await two.uploadFile(files[1]);
  if (outname !== undefined) {
    await page.$eval('input#outname', (e, v) => { e.value = v; }, outname);
  }
  // The first run is pressed with the mouse; the rest press the button from the page itself,
  // the same click event without waiting for the pointer's checks.
  if (mouseClicks++ === 0) await page.click('button#cut');
  else await page.$eval('button#cut', (button) => button.click());
  await page.waitForSelector('pre#console[data-status]', { timeout: 60000 });
  return page.evaluate(async () => {
    const pre = document.querySelector('pre#console');
    const a = document.querySelector('a#download');
    let output = null;
    if (a.hasAttribute('href')) {
      const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      output = btoa(binary);
    }
    return { console: pre.textContent, status: pre.dataset.status, output,
      download: a.getAttribute('download'), note: document.querySelector('#note').textContent };
  });
}

// Pixels of canvas#view of one kind: 'red' the cut's red (the models are blue and green, the
// ground grey), 'model' a model's (neither the ground nor red), 'yellow' a face in yellow.
async function countPixels(page, kind) {
  return page.evaluate((kind) => {
    const view = document.querySelector('canvas#view');
    const copy = document.createElement('canvas');
    copy.width = view.width;
    copy.height = view.height;
    const context = copy.getContext('2d');
    context.drawImage(view, 0, 0);
    const { data } = context.getImageData(0, 0, copy.width, copy.height);
    const ground = [data[0], data[1], data[2]];
    let count = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      const red = r > 190 && g < 90 && b < 90;
      const far = Math.abs(r - ground[0]) + Math.abs(g - ground[1]) + Math.abs(b - ground[2]) > 30;
      const touched = Math.abs(r - ground[0]) + Math.abs(g - ground[1]) + Math.abs(b - ground[2]) > 6;
      if (kind === 'red' ? red : kind === 'yellow' ? r > 170 && g > 170 && b < 140
        : kind === 'touched' ? touched : far && !red) {
        ++count;
      }
    }
    return count;
  }, kind);
}
const redPixels = (page) => countPixels(page, 'red');
const modelPixels = (page) => countPixels(page, 'model');

// axe-core's findings on the page as it stands: none is allowed.
async function accessibility(page, checks, when) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.addScriptTag({ path: path.join(root, 'web/node_modules/axe-core/axe.min.js') });
  }
  const found = await page.evaluate(async () => (await window.axe.run(document)).violations.map(
    (v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`));
  checks.check(found.length === 0, `accessibility ${when}: ${found.join('; ')}`);
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 150));

// The view's controls after a cut: each model on its toggle, the cut only where it is seen, the
// keys and the reset; the lines as text.
async function viewControls(page, checks, output) {
  const red = await redPixels(page);
  const models = await modelPixels(page);
  await page.click('input#show-model1');
  await page.click('input#show-model2');
  await settle();
  checks.check(await modelPixels(page) < models / 20 && await redPixels(page) > red / 2,
    'models toggled off: they are still drawn, or the cut is gone');
  await page.click('input#show-model1');
  await page.click('input#show-model2');
  await page.click('input#cut-visible-only');
  await settle();
  const seen = await redPixels(page);
  checks.check(seen > 0 && seen < red, `the cut only where seen: ${seen} red pixels of ${red}`);
  await page.click('input#cut-visible-only');
  await page.focus('canvas#view');
  for (const key of ['ArrowLeft', 'ArrowLeft', 'ArrowUp', '+']) await page.keyboard.press(key);
  await settle();
  const turned = await redPixels(page);
  await page.click('button#reset-view');
  await settle();
  checks.check(turned !== red && await redPixels(page) === red,
    `keys turn the view (${turned} red pixels) and reset brings it back (${await redPixels(page)} of ${red})`);
  const text = await page.$eval('pre#lines', (e) => e.textContent);
  const expected = output.toString('utf8').split(/\r?\n/).filter((l) => l.startsWith('2 ')).join('\n') + '\n';
  checks.check(text === expected, `pre#lines holds other lines than the cut: ${text.slice(0, 80)}`);
  checks.check(await page.$eval('button#copy-lines', (b) => !b.disabled), 'the copy button is off');
}

// The bytes a link offers, and the file name it gives them.
async function linkBytes(page, selector) {
  const got = await page.$eval(selector, async (a) => {
    if (!a.hasAttribute('href')) return null;
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let binary = '';
    for (const b of bytes) binary += String.fromCharCode(b);
    return { bytes: btoa(binary), name: a.getAttribute('download') };
  });
  return got && { bytes: Buffer.from(got.bytes, 'base64'), name: got.name };
}

// Files (or a folder) dropped on the page as from a file manager: the browser gives the page
// their handles, as it gives a person's drop.
async function dropPaths(page, paths) {
  const cdp = await page.createCDPSession();
  const data = { items: [], files: paths.map((p) => path.resolve(p)), dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', { type, x: 700, y: 300, data });
  }
  await cdp.detach();
}

// Forget the kept library, then reload: no library comes back, and nothing offers to take one.
async function forgetAndReload(page, checks, label) {
  await page.click('button#forget-library');
  await page.waitForFunction(() => /^No library/.test(document.querySelector('#library-state').textContent),
    { timeout: 30000 }).catch(() => {});
  await page.reload({ waitUntil: 'load' });
  await page.waitForSelector('body[data-ready]', { timeout: 60000 });
  await settle();
  checks.check(/^No library/.test(await page.$eval('#library-state', (e) => e.textContent)) &&
    await page.$eval('button#take-library-again', (b) => b.hidden) &&
    await page.$eval('button#forget-library', (b) => b.hidden), `${label} comes back after a reload`);
}

// Typed as a person types, into a field that has the focus.
async function typeInto(page, selector, text) {
  await page.focus(selector);
  await page.$eval(selector, (e) => { e.value = ''; });
  await page.keyboard.type(text);
}

// A pair made only from part numbers: each model a part of the library found by its number or
// its words, placed by typing, nudging and turning, then cut; the page's run equals tricrux -L on
// the .ldr files it offers, and the lines into a placed part are the cut's lines in the part's
// own coordinates.
async function placedParts(o, page, checks, lib) {
  checks.check(await page.$eval('#placing1', (e) => !e.hidden), 'with a library, no part can be chosen');
  // By number, with Enter.
  await typeInto(page, 'input#part1', '3001');
  await page.keyboard.press('Enter');
  // By words, with the keyboard alone: the suggestions answer as one types.
  await typeInto(page, 'input#part2', 'round brick 1x1');
  await page.waitForSelector('#part2-list:not([hidden]) li', { timeout: 10000 }).catch(() => {});
  const suggested = await page.$$eval('#part2-list li', (items) => items.map((li) => li.dataset.name));
  checks.check(suggested[0] === '3062b.dat', `the search for "round brick 1x1" suggests ${suggested}`);
  await accessibility(page, checks, 'with suggestions open');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  // The arrow keys of x step by the grid step, as a person nudges from the keyboard.
  await page.select('select#step2', '20');
  await page.focus('input#x2');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  const stepped = await page.$eval('input#placement2', (e) => e.value);
  checks.check(stepped.startsWith('-20 0 0 '), `the arrow keys of x at a step of 20: ${stepped}`);
  await page.select('select#step2', '10');
  // Typed, then turned a quarter about y and moved one step along x.
  await typeInto(page, 'input#placement2', '0 -12 5 1 0 0 0 1 0 0 0 1');
  await page.$eval('#placing2 .turn button:nth-child(2)', (b) => b.click());
  await page.$eval('#placing2 .nudge button:nth-child(2)', (b) => b.click());
  const placement = await page.$eval('input#placement2', (e) => e.value);
  checks.check(placement === '10 -12 5 0 0 1 0 1 0 -1 0 0', `turned and nudged: the placement is ${placement}`);
  const sources = await page.$$eval('p.source', (ps) => ps.map((p) => p.textContent));
  checks.check(/the part 3001\.dat placed/.test(sources[0]) && /the part 3062b\.dat placed/.test(sources[1]),
    `the models are not the parts: ${sources}`);
  const cutPlaced = async (label) => {
    const models = [await linkBytes(page, 'a#download-model1'), await linkBytes(page, 'a#download-model2')];
    if (!models[0] || !models[1]) {
      checks.check(false, `${label}: no .ldr offered`);
      return null;
    }
    const want = nativeRun(o, models.map((m) => ({ name: m.name, bytes: m.bytes })), 'placed.ldr', lib);
    await page.$eval('input#outname', (e) => { e.value = 'placed.ldr'; });
    await page.$eval('button#cut', (button) => button.click());
    await page.waitForSelector('pre#console[data-status]', { timeout: 60000 });
    const got = await page.evaluate(() => [document.querySelector('pre#console').textContent,
      document.querySelector('pre#console').dataset.status]);
    const output = await linkBytes(page, 'a#download');
    checks.check(Buffer.from(got[0], 'utf8').equals(want.console) && got[1] === String(want.status) &&
      output && want.output && output.bytes.equals(want.output),
      `${label}: the page's run differs from tricrux -L on ${models.map((m) => m.name)}\n${got[0]}\n---\n${want.console}`);
    return { models, output: want.output };
  };
  const pair = await cutPlaced('a placed pair from part numbers');
  if (!pair) return;
  checks.check(pair.models[0].name === 'model1-3001.ldr' && pair.models[1].bytes.toString().includes(
    '\n1 16 10 -12 5 0 0 1 0 1 0 -1 0 0 3062b.dat\n'), `the placed models: ${pair.models.map((m) => m.name)}`);
  const lines = pair.output.toString('latin1').split('\n').filter((l) => l.startsWith('2 '));
  checks.check(lines.length > 10, `a placed pair cut in ${lines.length} lines`);
  if (o['screenshot-placed']) {
    await page.screenshot({ path: o['screenshot-placed'], clip: { x: 0, y: 0, width: 1200, height: 960 } });
  }
  // The lines into each part: its own file, then the lines in its own coordinates. The test undoes
  // the quarter turn by its transpose: (x y z) -> (-(z - 5), y + 12, x - 10).
  const own = (f) => (v) => (v === 0 ? 0 : v).toFixed(6).replace(/^-0\.000000$/, '0.000000');
  const undo = {
    '1': (p) => p,
    '2': ([x, y, z]) => [-(z - 5), y + 12, x - 10],
  };
  for (const [k, file, other] of [['1', '3001.dat', 'model2-3062b.ldr'], ['2', '3062b.dat', 'model1-3001.ldr']]) {
    await page.select('select#part-with-lines', k);
    await page.waitForFunction((name) => document.querySelector('a#download-part').getAttribute('download') === name,
      { timeout: 10000 }, file).catch(() => {});
    const got = await linkBytes(page, 'a#download-part');
    const partBytes = fs.readFileSync(path.join(lib, 'parts', file));
    const end = partBytes.includes('\r\n') ? '\r\n' : '\n';
    const moved = lines.map((l) => {
      const w = l.split(' ');
      const ends = [w.slice(2, 5), w.slice(5, 8)].map((p) => undo[k](p.map(Number)));
      return `2 24 ${ends.flat().map(own()).join(' ')}`;
    });
    const want = Buffer.concat([partBytes, Buffer.from((partBytes.at(-1) === 10 ? '' : end) +
      [`0 // the lines where ${other} cuts this model, by Tricrux`, ...moved].map((l) => l + end).join(''), 'latin1')]);
    checks.check(got && got.name === file && got.bytes.equals(want),
      `the lines into part ${file}: ${got ? `${got.name}, ${got.bytes.length} bytes` : 'nothing'}, want ${want.length} bytes`);
  }
  // The same lines as the page's own formula writes them (the general inverse).
  checks.check(JSON.stringify(linesInPart(lines, [10, -12, 5, 0, 0, 1, 0, 1, 0, -1, 0, 0])) ===
    JSON.stringify(lines.map((l) => {
      const w = l.split(' ');
      return `2 24 ${[w.slice(2, 5), w.slice(5, 8)].map((p) => undo['2'](p.map(Number))).flat().map(own()).join(' ')}`;
    })), 'the inverse of a quarter turn is not its transpose');
  // Several parts make one model: a second brick on the first, 24 LDU higher.
  await page.click('#add-part1');
  await typeInto(page, 'input#part1', '3001');
  await page.keyboard.press('Enter');
  await typeInto(page, 'input#placement1', '0 -24 0 1 0 0 0 1 0 0 0 1');
  await page.$eval('input#placement1', (e) => e.dispatchEvent(new Event('change')));
  const several = await cutPlaced('a model of two placed parts');
  checks.check(several && several.models[0].name === 'model1-3001+1.ldr' &&
    several.models[0].bytes.toString().split('\n').filter((l) => l.startsWith('1 ')).length === 2,
  `two parts in one model: ${several && several.models[0].name}`);
  await page.select('select#part-with-lines', '1');
  await page.waitForFunction(() => document.querySelector('a#download-part').getAttribute('download') === 'model1-3001+1.ldr',
    { timeout: 10000 }).catch(() => {});
  const into = await linkBytes(page, 'a#download-part');
  checks.check(into && into.name === 'model1-3001+1.ldr' && into.bytes.subarray(0, several.models[0].bytes.length)
    .equals(several.models[0].bytes), 'the lines into a model of several parts are not added to its .ldr');
  await accessibility(page, checks, 'with placed parts');
  // A file chosen again makes the model that file.
  await (await page.$('input#model1')).uploadFile(path.join(o.examples, 'real', 'wall.ldr'));
  await (await page.$('input#model2')).uploadFile(path.join(o.examples, 'real', 'round.ldr'));
}

// The legend's colours against the pixels drawn: each model shown alone is drawn in its legend's
// hue (its faces are translucent over a grey ground, which keeps the hue), and the cut in exactly
// the legend's colour.
async function legendMatches(page, checks, label, { models = true } = {}) {
  const sample = () => page.evaluate(() => {
    const swatch = (selector) => getComputedStyle(document.querySelector(selector), '::before')
      .backgroundColor.match(/\d+/g).slice(0, 3).map(Number);
    const legend = [swatch('#view-controls .one'), swatch('#view-controls .two'), swatch('#view-controls .cut')];
    const view = document.querySelector('canvas#view');
    const copy = document.createElement('canvas');
    [copy.width, copy.height] = [view.width, view.height];
    const context = copy.getContext('2d');
    context.drawImage(view, 0, 0);
    const { data } = context.getImageData(0, 0, copy.width, copy.height);
    const ground = [data[0], data[1], data[2]];
    const near = (i, c, d) => Math.abs(data[i] - c[0]) + Math.abs(data[i + 1] - c[1]) + Math.abs(data[i + 2] - c[2]) <= d;
    let cut = 0;
    const sum = [0, 0, 0];
    let faces = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (near(i, legend[2], 24)) ++cut;
      else if (!near(i, ground, 30) && !near(i, legend[2], 200)) {
        for (let c = 0; c < 3; ++c) sum[c] += data[i + c] - ground[c];
        ++faces;
      }
    }
    return { legend, cut, faces, mean: sum.map((v) => v / Math.max(faces, 1)) };
  });
  // The hue of a colour, or of a shift from the grey ground (its sign kept): degrees.
  const hue = ([r, g, b]) => Math.atan2(Math.sqrt(3) * (g - b), 2 * r - g - b) * 180 / Math.PI;
  const apart = (a, b) => Math.abs(((a - b + 540) % 360) - 180);
  // (A hue is kept when grey is added or taken away, and when the light scales the colour.)
  for (const [k, hide] of models ? [[0, 'input#show-model2'], [1, 'input#show-model1']] : []) {
    await page.click(hide);
    await settle();
    const seen = await sample();
    await page.click(hide);
    checks.check(seen.faces > 200 && apart(hue(seen.mean), hue(seen.legend[k])) < 25,
      `${label}: model ${k + 1} is drawn in hue ${hue(seen.mean).toFixed(0)}, its legend's is ` +
      `${hue(seen.legend[k]).toFixed(0)} (${seen.faces} pixels)`);
  }
  await settle();
  const all = await sample();
  checks.check(all.cut > 20, `${label}: the cut is not drawn in its legend's colour ${all.legend[2]}`);
}

class Checks {
  constructor() { this.passed = 0; this.failures = []; }
  check(ok, what) {
    if (ok) ++this.passed;
    else { this.failures.push(what); console.log(`FAIL ${what}`); }
  }
}

// One case: the files as the page gets them (paths; the page sees their base names).
async function compare(o, page, checks, label, files, outname, library, extra = []) {
  const models = files.map((f) => ({ name: path.basename(f), bytes: fs.readFileSync(f) }));
  const name = outname === undefined ? 'cut.ldr' : outname;  // undefined: the page's default
  const want = nativeRun(o, models, name, library, extra);
  const got = await pageRun(page, files, outname);
  const console_ = Buffer.from(got.console, 'utf8');
  checks.check(console_.equals(want.console),
    `${label}: console differs\n--- page\n${got.console}\n--- native\n${want.console}`);
  checks.check(got.status === String(want.status),
    `${label}: status ${got.status}, native ${want.status}`);
  const output = got.output === null ? null : Buffer.from(got.output, 'base64');
  checks.check(output === null ? want.output === null : want.output !== null && output.equals(want.output),
    `${label}: output ${output ? output.length + ' bytes' : 'none'}, native ` +
    `${want.output ? want.output.length + ' bytes' : 'none'}`);
  if (output !== null) {
    checks.check(got.download === name,
      `${label}: download named ${got.download}`);
  }
  return got;
}

function writeScratch(name, text) {
  const dir = fs.mkdtempSync(path.join(scratch, 'files-'));
  const file = path.join(dir, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return file;
}

// The page writes the cut's lines in a part's own coordinates as C's "%f" does: ties to even
// (k/128 for odd k), halves of the last digit either side of them, and ordinary values.
function formatChecks(checks) {
  const values = [0, -0, 1e-9, -1e-9, 0.5, 2.5, -2.5, 123.456789, -7.000000499, 1e15 + 0.25];
  for (let k = -2000; k <= 2000; k += 7) values.push(k / 128, k / 128 + 1e-9, k / 64, k * 1.0001);
  for (let n = 0; n < 300; ++n) values.push((Math.sin(n) * 10 ** (n % 9)) / 3);
  const python = spawnSync('python3', ['-c',
    'import sys\nfor v in sys.stdin.read().split(): print("%f" % float(v))'],
  { input: values.map((v) => v.toPrecision(17)).join(' ') });
  const want = python.stdout.toString().trim().split('\n').map((t) => (t === '-0.000000' ? '0.000000' : t));
  const got = values.map(formatF);
  const wrong = got.map((g, n) => [values[n], g, want[n]]).filter(([, g, w]) => g !== w);
  checks.check(python.status === 0 && wrong.length === 0, `"%f" written otherwise: ${JSON.stringify(wrong.slice(0, 5))}`);
}

async function main() {
  const o = options();
  const checks = new Checks();
  formatChecks(checks);
  const server = await serve(path.resolve(o.site));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--headless=new', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic', '--disable-extensions',
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=1200,800',
    '--disable-dev-shm-usage',  // containers often give /dev/shm only a few megabytes
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];
  // Chromium will not start as root with its sandbox on; a user's run keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const userData = fs.mkdtempSync(path.join(scratch, 'profile-'));
  // Chromium reads the names of the files it is given in the locale's encoding: UTF-8 here,
  // whatever locale (or none, as on a fresh machine) the test was started in.
  const env = { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
  const browser = await puppeteer.launch({
    executablePath: findChromium(o), args, env, userDataDir: userData, headless: true,
    defaultViewport: { width: 1200, height: 800 }, timeout: 120000, protocolTimeout: 120000,
  });
  const outside = [];
  const errors = [];
  try {
    const page = await browser.newPage();
    // Every request of the page and its worker; the browser resolves no other host, as if
    // offline, so anything from outside would also fail to load.
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(origin + '/') && !url.startsWith('blob:') && !url.startsWith('data:')) {
        outside.push(url);
      }
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    // What the first load transfers, up to the moment a Cut can start.
    let loading = true;
    const loaded = [];
    page.on('response', (response) => {
      if (loading) loaded.push(response.buffer().then((b) => b.length, () => 0));
    });
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.goto(origin + '/', { waitUntil: 'load' });
    // Both programs are compiled while the page loads: body[data-ready] says a Cut can start.
    await page.waitForSelector('body[data-ready]', { timeout: 60000 });
    loading = false;
    const transferred = (await Promise.all(loaded)).reduce((a, b) => a + b, 0);
    checks.check(transferred > 100000 && transferred <= 1000000,
      `the first load transfers ${transferred} bytes`);
    console.log(`first load: ${transferred} bytes`);
    await new Promise((resolve) => setTimeout(resolve, 300));
    checks.check(await redPixels(page) === 0, 'the view shows red before any cut');
    await accessibility(page, checks, 'before a cut');

    // The bundled examples, with the default name for the first.
    const ex = (name) => path.join(o.examples, name);
    // The programs are compiled and run once as the page loads (the page is ready only then), so
    // the first Cut is no slower than the next. On this small pair the difference a cold program
    // makes is tens of milliseconds, less than a loaded machine's noise: the check compares the
    // first with the median of three more and guards against a gross regression only.
    const timed = [];
    for (let k = 0; k < 4; ++k) {
      await (await page.$('input#model1')).uploadFile(ex('cylinder.ldr'));
      await (await page.$('input#model2')).uploadFile(ex('plate.ldr'));
      // From the press of the button to the status, as the page sees it.
      timed.push(Math.round(await page.evaluate(() => new Promise((resolve) => {
        const pre = document.querySelector('pre#console');
        const start = performance.now();
        const seen = new MutationObserver(() => {
          if (!pre.hasAttribute('data-status')) return;
          seen.disconnect();
          resolve(performance.now() - start);
        });
        seen.observe(pre, { attributes: true });
        document.querySelector('button#cut').click();
      }))));
    }
    const later = timed.slice(1).sort((a, b) => a - b)[1];
    checks.check(timed[0] <= Math.max(3 * later, later + 150),
      `the first Cut took ${timed[0]} ms, the next ones ${timed.slice(1).join(', ')} ms`);
    console.log(`first Cut ${timed[0]} ms, the next ones ${timed.slice(1).join(', ')} ms`);
    await compare(o, page, checks, 'cylinder and plate', [ex('cylinder.ldr'), ex('plate.ldr')]);
    const red = await redPixels(page);
    checks.check(red > 50, `after the cut of the bundled example the view shows ${red} red pixels`);
    await accessibility(page, checks, 'after a cut');
    // The lines into either model: its own bytes, then a comment naming the other and the cut's
    // type 2 lines, as the native run wrote them.
    const nativeCut = nativeRun(o, [ex('cylinder.ldr'), ex('plate.ldr')].map(
      (f) => ({ name: path.basename(f), bytes: fs.readFileSync(f) })), 'cut.ldr').output;
    const cutLines = nativeCut.toString('latin1').split('\n').filter((l) => l.startsWith('2 '));
    for (const [k, model, other] of [['1', 'cylinder.ldr', 'plate.ldr'], ['2', 'plate.ldr', 'cylinder.ldr']]) {
      await page.select('select#part-with-lines', k);
      const got = await page.evaluate(async () => {
        const a = document.querySelector('a#download-part');
        const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
        let binary = '';
        for (const b of bytes) binary += String.fromCharCode(b);
        return { bytes: btoa(binary), name: a.getAttribute('download') };
      });
      const want = Buffer.concat([fs.readFileSync(ex(model)), Buffer.from(
        [`0 // the lines where ${other} cuts this model, by Tricrux`, ...cutLines].map((l) => l + '\n').join(''), 'latin1')]);
      checks.check(Buffer.from(got.bytes, 'base64').equals(want) && got.name === model,
        `the lines into model ${k}: ${got.name}, ${Buffer.from(got.bytes, 'base64').length} bytes, want ${want.length}`);
    }
    await page.select('select#part-with-lines', '1');
    await legendMatches(page, checks, 'the page\'s colours');
    await viewControls(page, checks, nativeRun(o, [ex('cylinder.ldr'), ex('plate.ldr')].map(
      (f) => ({ name: path.basename(f), bytes: fs.readFileSync(f) })), 'cut.ldr').output);
    // A trim, with the second model keeping what lies inside the first: the native program's
    // console, status and trimmed file; the view draws the kept pieces, the dropped ones faint
    // on their toggle; the note says what the file holds. Then back to plain cuts.
    checks.check(await page.$eval('input#show-dropped', (e) => e.disabled), 'the dropped toggle is on before a trim');
    await page.$eval('input#trim', (e) => { e.checked = true; });
    await page.select('select#keep2', 'inside');
    const trimmed = await compare(o, page, checks, 'cylinder and plate trimmed',
      [ex('cylinder.ldr'), ex('plate.ldr')], 'trimmed.ldr', undefined, ['--trim', '--keep', '2:inside']);
    checks.check(/^Trimmed: trimmed\.ldr holds what each model keeps, then the cut's \d+ lines?\./.test(trimmed.note),
      `the note after a trim: ${trimmed.note}`);
    checks.check(/\n0 \/\/ model 2 inside the other, turned over\n/.test(Buffer.from(trimmed.output || '', 'base64').toString()),
      'the trimmed file has no inside class of model 2');
    const keptOnly = await countPixels(page, 'touched');
    await page.$eval('input#show-dropped', (e) => { e.click(); });
    const withDropped = await countPixels(page, 'touched');
    checks.check(!(await page.$eval('input#show-dropped', (e) => e.disabled)) && withDropped > keptOnly + 100,
      `the dropped pieces on their toggle: ${keptOnly} pixels drawn without, ${withDropped} with`);
    await page.$eval('input#show-dropped', (e) => { e.click(); });
    await accessibility(page, checks, 'after a trim');
    await page.$eval('input#trim', (e) => { e.checked = false; });
    await page.select('select#keep2', 'outside');
    await compare(o, page, checks, 'cylinder and plate after a trim', [ex('cylinder.ldr'), ex('plate.ldr')], 'cut.ldr');
    checks.check(await page.$eval('input#show-dropped', (e) => e.disabled), 'the dropped toggle stays on after a plain cut');
    // The system's dark colour scheme: the page follows it, and stays accessible.
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    checks.check(background === 'rgb(22, 24, 28)', `the dark scheme is ignored: ${background}`);
    await accessibility(page, checks, 'in the dark scheme');
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    if (o.screenshot) {
      await page.screenshot({ path: o.screenshot, clip: { x: 0, y: 0, width: 1200, height: 670 } });
    }
    // Models are drawn as soon as they are chosen, before any Cut.
    await (await page.$('input#model1')).uploadFile(ex('tube_a.ldr'));
    await page.waitForFunction(() => true);
    await new Promise((resolve) => setTimeout(resolve, 500));
    checks.check(await redPixels(page) === 0 && await modelPixels(page) > 500,
      'a chosen model is not drawn before the Cut, or the old cut still is');
    await compare(o, page, checks, 'the two tubes', [ex('tube_a.ldr'), ex('tube_b.ldr')], 'tubes.ldr');
    // A long run shows the program's progress, and Stop ends it: the page is usable at once and
    // the next Cut runs. Two models of 200,000 triangles, each placing one strip 200 times: a row
    // of small upright faces, and a stack of long flat ones across the whole row, the lowest of
    // which every upright face's plane crosses with boxes that meet, so that no filter of blocks
    // leaves them out (200 million pairs, seconds even natively) and no pair gives a segment.
    const strip = Array.from({ length: 1000 }, (_, i) => `3 16 ${i} 0 0 ${i} 1 0 ${i} 0 1\n`).join('');
    const across = Array.from({ length: 1000 }, (_, j) => {
      const z = (0.9 + j * 1e-4).toFixed(4);
      return `3 16 -1 0.5 ${z} 200001 0.5 ${z} 100000 0.5 1.9\n`;
    }).join('');
    const row = (name, step, faces) => writeScratch(name, `0 FILE ${name}\n` + Array.from({ length: 200 },
      (_, k) => `1 16 ${step[0] * k} 0 ${(step[1] * k).toFixed(1)} 1 0 0 0 1 0 0 0 1 strip.ldr\n`).join('') +
      `0 FILE strip.ldr\n${faces}`);
    await (await page.$('input#model1')).uploadFile(row('row_a.mpd', [1000, 0], strip));
    await (await page.$('input#model2')).uploadFile(row('row_b.mpd', [0, 0.1], across));
    await page.$eval('button#cut', (button) => button.click());
    const progressed = await page.waitForFunction(() => /^Cutting… [\d,]+ of 200,000 triangles/.test(
      document.querySelector('#note').textContent), { timeout: 60000 }).then(() => true, () => false);
    checks.check(progressed, 'a long run shows no progress');
    await page.click('button#stop');
    const stopped = await page.evaluate(() => [document.querySelector('#note').textContent,
      document.querySelector('pre#console').dataset.status, document.querySelector('button#cut').disabled,
      document.querySelector('button#stop').disabled]);
    checks.check(/^Stopped/.test(stopped[0]) && stopped[1] === 'stopped' && !stopped[2] && stopped[3],
      `Stop: note "${stopped[0]}", status ${stopped[1]}, Cut disabled ${stopped[2]}, Stop disabled ${stopped[3]}`);
    await compare(o, page, checks, 'a good run after a stopped one', [ex('cylinder.ldr'), ex('plate.ldr')], 'cut.ldr');
    // Files dropped on the page become the models.
    await page.evaluate(async (texts) => {
      const data = new DataTransfer();
      texts.forEach(([name, text]) => data.items.add(new File([text], name)));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [['dropped_a.ldr', fs.readFileSync(ex('worked/quad.ldr'), 'latin1')],
      ['dropped_b.ldr', fs.readFileSync(ex('worked/upright.ldr'), 'latin1')]]);
    const dropped = await page.evaluate(() => [document.querySelector('input#model1').files[0]?.name,
      document.querySelector('input#model2').files[0]?.name]);
    checks.check(dropped[0] === 'dropped_a.ldr' && dropped[1] === 'dropped_b.ldr',
      `dropped files are not the models: ${dropped}`);
    await compare(o, page, checks, 'round and wall', [ex('real/round.ldr'), ex('real/wall.ldr')], 'real.ldr');
    await compare(o, page, checks, 'worked', [ex('worked/quad.ldr'), ex('worked/upright.ldr')], 'w.ldr');
    // A model edited on disk after it was chosen: the browser will not read it again; the page
    // says so, stays usable, and the model chosen again is cut as it now is.
    const edited = writeScratch('edited.ldr', fs.readFileSync(ex('worked/quad.ldr')));
    await (await page.$('input#model1')).uploadFile(edited);
    await (await page.$('input#model2')).uploadFile(ex('worked/upright.ldr'));
    await settle();
    fs.appendFileSync(edited, '0 edited in an editor\n4 16 0 0 0 4 0 0 4 4 0 0 4 0\n');
    await page.$eval('button#cut', (button) => button.click());
    await page.waitForFunction(() => /cannot be read again/.test(document.querySelector('#note').textContent),
      { timeout: 10000 }).catch(() => {});
    const stale = await page.evaluate(() => [document.querySelector('#note').textContent,
      document.querySelector('button#cut').disabled]);
    checks.check(/^edited\.ldr cannot be read again/.test(stale[0]) && !stale[1],
      `a model edited after it was chosen: the note says "${stale[0]}", Cut disabled ${stale[1]}`);
    await compare(o, page, checks, 'the edited model chosen again', [edited, ex('worked/upright.ldr')], 'e.ldr');
    // Dropped, a file comes with its handle: every Cut reads it as it now is, edited or not.
    const droppedEdit = writeScratch('dropped_edit.ldr', fs.readFileSync(ex('worked/quad.ldr')));
    await dropPaths(page, [droppedEdit, ex('worked/upright.ldr')]);
    await page.waitForFunction(() => /read again at every Cut/.test(document.querySelector('#source1').textContent),
      { timeout: 10000 }).catch(() => {});
    const cutDropped = async (label) => {
      const want = nativeRun(o, [droppedEdit, ex('worked/upright.ldr')].map(
        (f) => ({ name: path.basename(f), bytes: fs.readFileSync(f) })), 'd.ldr');
      await page.$eval('input#outname', (e) => { e.value = 'd.ldr'; });
      await page.$eval('button#cut', (button) => button.click());
      await page.waitForSelector('pre#console[data-status]', { timeout: 60000 });
      const got = await page.$eval('pre#console', (e) => [e.textContent, e.dataset.status]);
      const output = await linkBytes(page, 'a#download');
      checks.check(Buffer.from(got[0], 'utf8').equals(want.console) && got[1] === String(want.status) &&
        output && output.bytes.equals(want.output), `${label}: not the native run on the file as it is\n${got[0]}`);
    };
    await cutDropped('a dropped model');
    fs.appendFileSync(droppedEdit, '0 edited in an editor\n4 16 1 -1 1 3 -1 1 3 1 1 1 1 1\n');
    await cutDropped('a dropped model edited, then cut again');
    // A multi-part file is cut by its own sections, in either place.
    await compare(o, page, checks, 'multi-part first', [ex('crossed.mpd'), ex('plate.ldr')], 'm.ldr');
    checks.check(await redPixels(page) > 20, 'the cut of a flattened model shows red');
    await compare(o, page, checks, 'multi-part second', [ex('plate.ldr'), ex('crossed.mpd')], 'm.ldr');

    // The whole-run corpus, each case under its own names.
    const corpus = path.join(o.data, 'conformance');
    const statuses = new Map();
    for (const name of fs.readdirSync(corpus).sort()) {
      const got = await compare(o, page, checks, `conformance ${name}`,
        [path.join(corpus, name, 'a.ldr'), path.join(corpus, name, 'b.ldr')], 'out.ldr');
      statuses.set(got.status, (statuses.get(got.status) || 0) + 1);
    }
    for (const status of ['0', '3', '4']) {
      checks.check(statuses.has(status), `the corpus has no case of status ${status}`);
    }

    // Failures show their message and status and leave the page usable.
    const empty = writeScratch('empty.ldr', '');
    const plate = ex('plate.ldr');
    const tri = '3 16 0 0 0 1 0 0 0 1 0\n';
    const big = writeScratch('big.ldr', tri.repeat(1001));
    const disjoint = writeScratch('far.ldr', '3 16 100 100 100 101 100 100 100 101 100\n');
    const mpd = (body) => writeScratch('bad.mpd', `0 FILE bad.mpd\n${body}`);
    // An empty model is no failure of the program (it reads 0 triangles, status 0); the page
    // says why nothing was cut.
    const got = await compare(o, page, checks, 'an empty file', [empty, plate], 'cut.ldr');
    checks.check(/empty\.ldr: no triangles or quadrilaterals/.test(got.note),
      `an empty file: the page says "${got.note}"`);
    const failures = [
      ['over 1000 triangles', [big, plate], 'cut.ldr'],
      ['output named as an input', [plate, big], 'plate.ldr'],
      ['output in a missing folder', [plate, disjoint], 'no/such/cut.ldr'],
      ['no output name', [plate, disjoint], ''],
      ['a missing reference', [mpd('1 16 0 0 0 1 0 0 0 1 0 0 0 1 gone.dat\n'), plate], 'cut.ldr'],
      ['a reference cycle', [mpd('1 16 0 0 0 1 0 0 0 1 0 0 0 1 bad.mpd\n'), plate], 'cut.ldr'],
      ['a malformed reference', [mpd('1 16 0 0 0 x 0 0 0 1 0 0 0 1 p.dat\n'), plate], 'cut.ldr'],
    ];
    for (const [label, files, outname] of failures) {
      const got = await compare(o, page, checks, label, files, outname);
      if (label === 'a missing reference') {
        checks.check(/gone\.dat.*for parts of the LDraw library: Choose your LDraw library/.test(got.note),
          `a missing reference without the library: the note says "${got.note}"`);
      }
      if (label === 'no output name') {
        checks.check(/Give the cut file a name, such as cut\.ldr, and Cut again\./.test(got.note),
          `no output name: the note says "${got.note}"`);
      }
      if (label === 'over 1000 triangles') await accessibility(page, checks, 'after a failure');
      checks.check(got.status !== '0' && got.console.length > 0, `${label}: no message or status`);
      checks.check(await redPixels(page) === 0, `${label}: the view still shows a cut`);
      await compare(o, page, checks, `${label}, then the example`, [ex('cylinder.ldr'), plate], 'cut.ldr');
    }
    await compare(o, page, checks, 'models that do not meet', [plate, disjoint], 'none.ldr');
    checks.check(await redPixels(page) === 0, 'models that do not meet: red in the view');
    // Before a Cut, the page says when one file is chosen for both models, and when a model
    // holds nothing that a cut reads.
    const noteSays = async (pattern) => page.waitForFunction((source) => new RegExp(source).test(
      document.querySelector('#note').textContent), { timeout: 10000 }, pattern.source).then(() => true, () => false);
    await (await page.$('input#model1')).uploadFile(plate);
    await (await page.$('input#model2')).uploadFile(plate);
    checks.check(await noteSays(/^plate\.ldr is chosen as both models/), 'one file for both models: no word of it');
    await (await page.$('input#model2')).uploadFile(empty);
    checks.check(await noteSays(/^empty\.ldr holds no triangles or quadrilaterals/),
      'a model without faces: no word of it before the Cut');
    // One file chosen twice, and two files that share a name.
    await compare(o, page, checks, 'one file twice', [plate, plate], 'self.ldr');
    await compare(o, page, checks, 'two files of one name',
      [ex('cylinder.ldr'), writeScratch('cylinder.ldr', fs.readFileSync(plate))], 'same.ldr');
    const utf8 = writeScratch('plaque é ü 🧱.ldr', fs.readFileSync(plate));
    await compare(o, page, checks, 'a UTF-8 name', [ex('cylinder.ldr'), utf8], 'coupe ø.ldr');

    // Real parts as they come from the library, without it: the note says what was not read and
    // what to do.
    const lib = path.join(o.data, 'ldraw-library');
    const part = (name) => path.join(lib, 'parts', name);
    let note = (await compare(o, page, checks, 'two parts without the library',
      [part('3941.dat'), part('3024.dat')], 'parts.ldr')).note;
    checks.check(/3941\.dat places \d+ parts\b.*not read\. Choose your LDraw library/.test(note),
      `parts without the library: the note says "${note}"`);
    const flatPlate = writeScratch('plate_2x8_flat.ldr', '');
    spawnSync(path.resolve(o.flatten), ['-L', lib, path.join(o.examples, 'real/plate_2x8.ldr'), flatPlate]);
    note = (await compare(o, page, checks, 'over 1000 triangles without the library',
      [flatPlate, ex('real/round_on_plate.ldr')], 'cut.ldr')).note;
    checks.check(/plate_2x8_flat\.ldr holds 1468 triangles.*with it there is no such limit/.test(note),
      `over 1000 triangles: the note says "${note}"`);
    checks.check(await page.$eval('a#download', (a) => !a.hasAttribute('href')),
      'over 1000 triangles: a download is offered after a failure');

    // With the library, as a folder: every cut is flatten mode through it, the same bytes as
    // tricrux -L on the same files.
    const libraryInput = await page.$('input#library');
    await libraryInput.uploadFile(lib);
    await page.waitForFunction(() => /^Library: ldraw-library/.test(
      document.querySelector('#library-state').textContent));
    const real = (name) => path.join(o.examples, 'real', name);
    const libraryPairs = [
      ['brick and round brick', [real('wall.ldr'), real('round.ldr')], 'real.ldr'],
      ['two parts', [part('3941.dat'), part('3024.dat')], 'parts.ldr'],
      ['plate 6 x 8 and plate 2 x 8, above 1000 a side', [real('plate_6x8.ldr'), real('plate_2x8_on_6x8.ldr')], 'plates.ldr'],
      ['a multi-part file', [ex('crossed.mpd'), ex('plate.ldr')], 'm.ldr'],
    ];
    for (const [label, files, outname] of libraryPairs) {
      const got = await compare(o, page, checks, `library: ${label}`, files, outname, lib);
      checks.check(got.status === '0' && /^Done: [1-9]\d* lines? in /.test(got.note),
        `library: ${label}: status ${got.status}, note "${got.note}"`);
      checks.check(await redPixels(page) > 20, `library: ${label}: no red in the view`);
      if (label === 'brick and round brick' && o['screenshot-real']) {
        await page.screenshot({ path: o['screenshot-real'], clip: { x: 0, y: 0, width: 1200, height: 760 } });
      }
    }
    // Real parts trimmed through the library, every class kept: the native program's bytes.
    await page.$eval('input#trim', (e) => { e.checked = true; });
    await page.select('select#keep1', 'all');
    const realTrim = await compare(o, page, checks, 'library: brick and round brick trimmed',
      [real('wall.ldr'), real('round.ldr')], 'trimmed.ldr', lib, ['--trim', '--keep', '1:all']);
    checks.check(realTrim.status === '0' && /^Trimmed: /.test(realTrim.note), `library: a trim: ${realTrim.note}`);
    await page.$eval('input#trim', (e) => { e.checked = false; });
    await page.select('select#keep1', 'outside');
    await placedParts(o, page, checks, lib);
    const missing = writeScratch('lost.ldr', '0 a part that is not there\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 nothere.dat\n');
    note = (await compare(o, page, checks, 'library: a missing part', [missing, real('wall.ldr')], 'cut.ldr', lib)).note;
    checks.check(/A part is missing: 'nothere\.dat' \(named in lost\.ldr, line 2\)/.test(note),
      `a missing part: the note says "${note}"`);
    checks.check(await page.$eval('a#download', (a) => !a.hasAttribute('href')),
      'a missing part: a download is offered after a failure');
    // A model that expands past the flattener's limit, through sections of its own: 10^8 triangles.
    let sections = '';
    for (let k = 0; k < 8; ++k) {
      sections += `0 FILE s${k}.ldr\n` + `1 16 0 0 0 1 0 0 0 1 0 0 0 1 s${k + 1}.ldr\n`.repeat(10);
    }
    sections += '0 FILE s8.ldr\n' + '3 16 0 0 0 1 0 0 0 1 0\n'.repeat(10);
    const huge = writeScratch('huge.mpd', sections);
    note = (await compare(o, page, checks, 'library: a model too large', [huge, real('wall.ldr')],
      'cut.ldr', lib)).note;
    checks.check(/^A model is too large to cut: .*more than 10000000 triangles$/.test(note),
      `a model too large: the note says "${note}"`);
    await compare(o, page, checks, 'library: a missing part, then a good run',
      [real('wall.ldr'), real('round.ldr')], 'cut.ldr', lib);

    // A library without its p/ folder: the page says so when it is chosen, and a missing
    // primitive is named by its place in the library, not by where the page put it.
    const partsOnly = path.join(scratch, 'parts-only');
    fs.cpSync(path.join(lib, 'parts'), path.join(partsOnly, 'parts'), { recursive: true });
    await (await page.$('input#library')).uploadFile(partsOnly);
    await page.waitForFunction(() => /holds no p\/ folder/.test(
      document.querySelector('#library-state').textContent), { timeout: 30000 }).catch(() => {});
    checks.check(/holds no p\/ folder/.test(await page.$eval('#library-state', (e) => e.textContent)),
      'a library without p/: the page does not say so');
    // (The console names the file where the page put the library, /library/..., so it is not
    // compared with a native run's.)
    const withoutP = await pageRun(page, [part('3024.dat'), real('wall.ldr')], 'cut.ldr');
    checks.check(withoutP.status === '5' &&
      /^A part is missing: '[^']+' \(named in parts\/s\/3024s01\.dat of your library, line \d+\)/.test(withoutP.note),
      `a library without p/: status ${withoutP.status}, the note says "${withoutP.note}"`);
    await (await page.$('input#library')).uploadFile(lib);
    await page.waitForFunction(() => /^Library: ldraw-library/.test(
      document.querySelector('#library-state').textContent));

    // The library as the zip file it is distributed as, its entries under one top folder.
    const zipFile = path.join(scratch, 'complete.zip');
    const made = spawnSync('python3', ['-c', `
import os, sys, zipfile
source, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in sorted(os.walk(source)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, 'ldraw/' + os.path.relpath(path, source))
`, lib, zipFile]);
    checks.check(made.status === 0, `the library's zip was not made: ${made.stderr}`);
    await (await page.$('input#library-zip')).uploadFile(zipFile);
    await page.waitForFunction(() => /^Library: ldraw /.test(
      document.querySelector('#library-state').textContent), { timeout: 30000 });
    for (const [label, files, outname] of libraryPairs) {
      const got = await compare(o, page, checks, `zip library: ${label}`, files, outname, lib);
      checks.check(got.status === '0', `zip library: ${label}: status ${got.status}`);
    }
    note = (await compare(o, page, checks, 'zip library: a missing part', [missing, real('wall.ldr')],
      'cut.ldr', lib)).note;
    checks.check(/'nothere\.dat'/.test(note), `zip library, a missing part: the note says "${note}"`);
    // The zip is kept across a reload, until it is forgotten.
    await page.waitForSelector('button#forget-library:not([hidden])', { timeout: 30000 }).catch(() => {});
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-ready]', { timeout: 60000 });
    const kept = await page.waitForFunction(() => /^Library: ldraw /.test(
      document.querySelector('#library-state').textContent), { timeout: 30000 }).then(() => true, () => false);
    checks.check(kept, 'the library\'s zip is not kept across a reload');
    await compare(o, page, checks, 'zip library after a reload', [real('wall.ldr'), real('round.ldr')],
      'cut.ldr', lib);
    await forgetAndReload(page, checks, 'a forgotten zip');

    // The library's folder dropped on the page: listed by its handle, and Cut waits meanwhile: a
    // Cut pressed while the library is read starts nothing.
    await compare(o, page, checks, 'real parts, before their library is dropped', [real('wall.ldr'),
      real('round.ldr')], 'cut.ldr');
    await page.evaluate(() => {
      window.pressedWhileReading = [];
      const state = document.querySelector('#library-state');
      new MutationObserver(() => {
        if (!/^(Listing|Reading)/.test(state.textContent)) return;
        const cut = document.querySelector('button#cut');
        cut.click();
        window.pressedWhileReading.push([cut.disabled,
          document.querySelector('pre#console').hasAttribute('data-status')]);
      }).observe(state, { childList: true, characterData: true, subtree: true });
    });
    await dropPaths(page, [lib]);
    const listed = await page.waitForFunction(() => /^Library: ldraw-library/.test(
      document.querySelector('#library-state').textContent), { timeout: 30000 }).then(() => true, () => false);
    const pressed = await page.evaluate(() => window.pressedWhileReading);
    checks.check(listed && pressed.length > 0 && pressed.every(([disabled, status]) => disabled && status),
      `a dropped library folder: taken ${listed}; Cut pressed while it was read: ${JSON.stringify(pressed)}`);
    await compare(o, page, checks, 'a dropped library folder', [real('wall.ldr'), real('round.ldr')], 'cut.ldr', lib);
    // Kept for the next visit: taken again at once where the browser still allows it, else by one
    // button (the browser asks the person).
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-ready]', { timeout: 60000 });
    const again = await page.waitForFunction(() => /^Library: ldraw-library/.test(
      document.querySelector('#library-state').textContent) ||
      /^Take your library folder ldraw-library again$/.test(document.querySelector('button#take-library-again:not([hidden])')?.textContent),
    { timeout: 30000 }).then(() => true, () => false);
    checks.check(again, 'a dropped library folder is not kept across a reload');
    await forgetAndReload(page, checks, 'a forgotten folder');

    // A library with its LDConfig.ldr: the models are drawn in their colours. Here colour 4, the
    // round brick's, is given as yellow, which nothing else on the page is.
    const coloured = path.join(scratch, 'coloured-library');
    fs.cpSync(lib, coloured, { recursive: true });
    fs.writeFileSync(path.join(coloured, 'LDConfig.ldr'),
      '0 LDraw.org Configuration File\n0 !COLOUR Red CODE 4 VALUE #FFFF00 EDGE #333333\n');
    const yellow = () => countPixels(page, 'yellow');
    checks.check(await yellow() === 0, 'yellow in the view before a palette gives it');
    await (await page.$('input#library')).uploadFile(coloured);
    await page.waitForFunction(() => /in their colours \(1 in LDConfig\.ldr\)/.test(
      document.querySelector('#library-state').textContent), { timeout: 30000 });
    await compare(o, page, checks, 'library with its colours', [real('wall.ldr'), real('round.ldr')],
      'cut.ldr', coloured);
    // The models are drawn in the page's two colours, the library's on a toggle.
    checks.check(await yellow() === 0, 'the library\'s colours are drawn before their toggle is on');
    await page.click('input#library-colours');
    await settle();
    const shownYellow = await yellow();
    checks.check(shownYellow > 200, `the round brick is not drawn in its colour: ${shownYellow} pixels`);
    await legendMatches(page, checks, 'the library\'s colours');
    checks.check(await page.$eval('#view-controls .two', (e) => getComputedStyle(e, '::before').backgroundColor) ===
      'rgb(255, 255, 0)', 'with the library\'s colours the legend does not show the round brick\'s yellow');
    checks.check(await redPixels(page) > 20, 'with the library\'s colours the cut is not seen');

    // On a phone's width, the result is brought into sight after a Cut.
    await page.setViewport({ width: 390, height: 844 });
    await page.evaluate(() => window.scrollTo(0, 0));
    await compare(o, page, checks, 'a narrow screen', [real('wall.ldr'), real('round.ldr')], 'cut.ldr',
      coloured);
    const at = await page.$eval('#note', (e) => [e.getBoundingClientRect().top, window.innerHeight]);
    checks.check(at[0] > -1 && at[0] < at[1] / 2,  // (a fraction of a pixel off the top is in sight)
      `on a narrow screen the result is at ${at[0]} of ${at[1]}`);
    await accessibility(page, checks, 'on a narrow screen');
  } finally {
    await browser.close();
    server.close();
  }
  checks.check(outside.length === 0, `requests outside the site: ${outside.join(' ')}`);
  checks.check(errors.length === 0, `errors in the page: ${errors.join(' | ')}`);
  fs.rmSync(scratch, { recursive: true, force: true });
  console.log(`page tests: ${checks.passed} checks passed, ${checks.failures.length} failed`);
  process.exit(checks.failures.length ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
