// Placing parts of the library, without state (the page keeps it):
// - a placement is the twelve numbers of a type 1 line, x y z a b c d e f g h i: the part's
//   point q lies at M q + t in the model, M the rows a b c / d e f / g h i, t = x y z;
// - turned and moved in the model's axes, written as the model's type 1 lines;
// - inverted, for the cut's lines in the part's own coordinates;
// - the library's parts searched by number and by the words of their first line.

export const kIdentity = Object.freeze([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]);

// A placement's number as the model's text writes it: at most six decimals (as LDraw files
// are written), never an exponent or "-0". The page keeps the numbers as written, so that the
// model it cuts is the file it offers.
export function placementNumber(v) {
  const rounded = Math.round(v * 1e6) / 1e6;
  if (rounded === 0) return '0';
  // (No exponent: from 1e-6 up to 1e21 String() writes none.)
  return Math.abs(rounded) >= 1e21 ? rounded.toFixed(0) : String(rounded);
}

export function placementText(placement) {
  return placement.map(placementNumber).join(' ');
}

// The twelve numbers of a placement from text (spaces or commas between them), or null.
export function parsePlacement(text) {
  const words = text.trim().split(/[\s,]+/);
  if (words.length !== 12) return null;
  const numbers = words.map((w) => (/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(w) ? Number(w) : NaN));
  return numbers.every(Number.isFinite) ? numbers.map((v) => Number(placementNumber(v))) : null;
}

// cos and sin of a turn in degrees; exact at every multiple of 90.
function cosSin(degrees) {
  const quarter = degrees / 90;
  if (Number.isInteger(quarter)) {
    return [[1, 0], [0, 1], [-1, 0], [0, -1]][((quarter % 4) + 4) % 4];
  }
  const radians = degrees * Math.PI / 180;
  return [Math.cos(radians), Math.sin(radians)];
}

// The placement turned by degrees about the model's axis (0 x, 1 y, 2 z) through the part's
// origin: M becomes R M, the position stays.
export function turned(placement, axis, degrees) {
  const [c, s] = cosSin(degrees);
  const r = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
  const [i, j] = [[1, 2], [2, 0], [0, 1]][axis];
  r[i][i] = c; r[i][j] = -s; r[j][i] = s; r[j][j] = c;
  const m = [placement.slice(3, 6), placement.slice(6, 9), placement.slice(9, 12)];
  const out = placement.slice(0, 3);
  for (let row = 0; row < 3; ++row) {
    for (let col = 0; col < 3; ++col) {
      out.push(r[row][0] * m[0][col] + r[row][1] * m[1][col] + r[row][2] * m[2][col]);
    }
  }
  return out.map((v) => Number(placementNumber(v)));
}

// The placement moved by `by` LDU along the model's axis (0 x, 1 y, 2 z).
export function moved(placement, axis, by) {
  const out = placement.slice();
  out[axis] = Number(placementNumber(out[axis] + by));
  return out;
}

// One type 1 line a placed part, colour 16 (the model's own), after a title line.
export function modelText(title, parts) {
  return [`0 ${title}`, ...parts.map((p) => `1 16 ${placementText(p.placement)} ${p.name}`)]
    .map((line) => line + '\n').join('');
}

// A number as C's "%f" writes it (six decimals, a tie to even), but never "-0.000000".
export function formatF(x) {
  let text = x.toFixed(6);
  // toFixed takes a tie away from zero. |x| * 1e6 ends in exactly .5 when 128 |x| is an odd
  // integer (1e6 = 2^6 5^6); then the even neighbour is the one "%f" writes.
  const m = Math.abs(x) * 128;
  if (Number.isInteger(m) && m % 2 === 1 && m < 2 ** 53 / 15625) {
    const below = (m * 15625 - 1) / 2;  // the integer below |x| * 1e6, exact
    const digits = String(below % 2 === 0 ? below : below + 1).padStart(7, '0');
    text = (x < 0 ? '-' : '') + digits.slice(0, -6) + '.' + digits.slice(-6);
  }
  return text === '-0.000000' ? '0.000000' : text;
}

// The point of the model that the part's point q maps to, undone: M^-1 (p - t), by the adjugate;
// null where M is singular. For a placement of quarter turns and whole positions each number
// of the result is p - t exactly, up to sign.
export function inverseOf(placement) {
  const [a, b, c, d, e, f, g, h, i] = placement.slice(3);
  const adj = [e * i - f * h, c * h - b * i, b * f - c * e,
    f * g - d * i, a * i - c * g, c * d - a * f,
    d * h - e * g, b * g - a * h, a * e - b * d];
  const det = a * adj[0] + b * adj[3] + c * adj[6];
  if (!(Math.abs(det) > 1e-12) || !Number.isFinite(det)) return null;
  const inv = adj.map((v) => v / det);
  return ([x, y, z]) => {
    const p = [x - placement[0], y - placement[1], z - placement[2]];
    return [0, 1, 2].map((row) => inv[3 * row] * p[0] + inv[3 * row + 1] * p[1] + inv[3 * row + 2] * p[2]);
  };
}

// The cut's type 2 lines ("2 24 x y z x y z") in the part's own coordinates, or null where the
// placement cannot be undone.
export function linesInPart(lines, placement) {
  const undo = inverseOf(placement);
  if (!undo) return null;
  return lines.map((line) => {
    const words = line.trim().split(/\s+/);
    const ends = [words.slice(2, 5), words.slice(5, 8)].map((p) => undo(p.map(Number)));
    return `${words[0]} ${words[1]} ${ends.flat().map(formatF).join(' ')}`;
  });
}

// The words of a search or a description, as they are compared: lower case, one space between
// words, "2x4" as "2 x 4" (LDraw descriptions write "2 x  4").
export function searchKey(text) {
  return text.toLowerCase().replace(/(\d)\s*x\s*(?=\d)/g, '$1 x ').replace(/\s+/g, ' ').trim();
}

// The parts of the index that the query names, best first, at most `most`: the part of that
// very number, then numbers that begin so, then parts whose description has a word beginning
// with each word of the query. Descriptions beginning "~" (moved, aliases, pieces of parts)
// come after the rest.
// index: [{ path, name, description }] (name "3001.dat"); keys: the same entries' search keys.
export function findParts(index, keys, query, most = 12) {
  const q = searchKey(query);
  if (!q) return [];
  const number = q.replace(/\.dat$/, '');
  const words = q.split(' ');
  const found = [];
  for (let n = 0; n < index.length; ++n) {
    const name = index[n].name.toLowerCase().replace(/\.dat$/, '');
    let score;
    if (name === number) score = 0;
    else if (name.startsWith(number)) score = 1;
    else {
      const own = keys[n].split(' ');
      if (!words.every((w) => own.some((o) => o.startsWith(w)))) continue;
      score = 2;
    }
    if (index[n].description.startsWith('~')) score += 3;
    found.push([score, n]);
  }
  found.sort((x, y) => x[0] - y[0] || index[x[1]].name.length - index[y[1]].name.length ||
    (index[x[1]].name < index[y[1]].name ? -1 : 1));
  return found.slice(0, most).map(([, n]) => index[n]);
}

// The part of that exact number ("3001" or "3001.dat", any case), or null.
export function exactPart(index, query) {
  const number = query.trim().toLowerCase().replace(/\.dat$/, '');
  return index.find((p) => p.name.toLowerCase().replace(/\.dat$/, '') === number) || null;
}
