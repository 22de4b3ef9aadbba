// The browser build against the native player: frames held at a dozen demo seconds that cover
// every section type the production uses, compared with the native player's recorded frame of the
// same second at the same size; the music as the wasm decoder gives it against oggdec's; the keys
// (T shows the timing overlay, Escape ends, arrows fly the free camera in debug mode); a demo
// that fails to load shows the player's words.
//   node tests/web/run.js --web build/web --player build/zelbar --demo build/demo --out DIR
//     [--packager file_packager.py] [--fps SECONDS] [--only frames,music,keys,camera,error]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawn, spawnSync } = require('child_process');

const WIDTH = 960, HEIGHT = 540;
// normalised RMSE a frame may be off the native one: what the GL emulation on SwiftShader draws
// differently from Mesa (edges, blur passes, mip levels) stays well below it, a wrong picture not
const FRAME_TOLERANCE = 0.06;
const SECONDS_WANTED = 12;

function options() {
  const o = { packager: '/usr/share/emscripten/tools/file_packager.py', fps: 0 };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of ['web', 'player', 'demo', 'out']) {
    if (!o[k]) throw new Error('missing --' + k);
    o[k] = path.resolve(o[k]);
  }
  o.fps = Number(o.fps || 0);
  return o;
}

// ---- pictures: PNG from the browser, TGA from the player, both as top-down RGB

function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

function decodePng(buffer) {
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at), kind = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('PNG: only 8-bit, not interlaced');
      type = body[9];
    } else if (kind === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : 0;
  if (!bpp) throw new Error('PNG: colour type ' + type);
  const raw = zlib.inflateSync(Buffer.concat(idat)), stride = width * bpp;
  const rows = Buffer.alloc(stride * height), rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], src = y * (stride + 1) + 1, dst = y * stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? rows[dst + x - bpp] : 0, b = y ? rows[dst + x - stride] : 0;
      const c = x >= bpp && y ? rows[dst + x - stride - bpp] : 0;
      const v = raw[src + x];
      rows[dst + x] = (filter === 0 ? v : filter === 1 ? v + a : filter === 2 ? v + b
        : filter === 3 ? v + ((a + b) >> 1) : v + paeth(a, b, c)) & 255;
    }
  }
  for (let i = 0; i < width * height; i++)
    for (let k = 0; k < 3; k++) rgb[i * 3 + k] = rows[i * bpp + k];
  return { width, height, rgb };
}

function decodeTga(buffer) {
  const idLength = buffer[0], type = buffer[2], width = buffer.readUInt16LE(12), height = buffer.readUInt16LE(14);
  const bpp = buffer[16] / 8, top = (buffer[17] & 0x20) !== 0;
  if ((type !== 2 && type !== 10) || (bpp !== 3 && bpp !== 4)) throw new Error('TGA: type ' + type);
  const pixels = Buffer.alloc(width * height * bpp);
  let at = 18 + idLength;
  if (type === 2) buffer.copy(pixels, 0, at, at + pixels.length);
  else {
    for (let out = 0; out < pixels.length;) {
      const head = buffer[at++], n = (head & 127) + 1;
      if (head & 128) {
        for (let k = 0; k < n; k++) buffer.copy(pixels, out + k * bpp, at, at + bpp);
        at += bpp;
      } else {
        buffer.copy(pixels, out, at, at + n * bpp);
        at += n * bpp;
      }
      out += n * bpp;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    const row = top ? y : height - 1 - y;
    for (let x = 0; x < width; x++) {
      const s = (row * width + x) * bpp, d = (y * width + x) * 3;
      rgb[d] = pixels[s + 2];
      rgb[d + 1] = pixels[s + 1];
      rgb[d + 2] = pixels[s];
    }
  }
  return { width, height, rgb };
}

function writePpm(file, picture) {
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${picture.width} ${picture.height}\n255\n`), picture.rgb]));
}

function rmse(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let sum = 0;
  for (let i = 0; i < a.rgb.length; i++) {
    const d = a.rgb[i] - b.rgb[i];
    sum += d * d;
  }
  return Math.sqrt(sum / a.rgb.length) / 255;
}

// ---- the script: section windows in seconds, and the seconds to hold

function scriptSections(text) {
  const global = { bpm: 0, beats: 4 };
  const sections = [];
  let current = null;
  for (const raw of text.split('\n')) {
    const line = raw.replace(/;.*/, '').trim();
    if (!line) continue;
    const head = /^\[(\w+)\]$/.exec(line);
    if (head) {
      current = head[1] === 'EOF' ? null : { type: head[1], start: 0, end: 0 };
      if (current) sections.push(current);
      continue;
    }
    const [key, value] = line.split(/\s+/);
    if (!current) {
      if (key === 'bpm') global.bpm = Number(value);
      if (key === 'beats_per_bar') global.beats = Number(value);
      continue;
    }
    if (key === 'start' || key === 'end') current[key] = value;
  }
  const seconds = v => {
    const m = /^(bar|beat):(.*)$/.exec(String(v));
    if (!m) return Number(v);
    const beat = 60 / global.bpm;
    return Number(m[2]) * beat * (m[1] === 'bar' ? global.beats : 1);
  };
  for (const s of sections) {
    s.start = seconds(s.start);
    s.end = seconds(s.end);
  }
  // a window too short to hold (the loading screen's millisecond) is never a frame's second
  return sections.filter(s => s.end - s.start >= 0.1);
}

// Seconds in the middle of section windows, picked so that every type is drawn in one of them.
function heldSeconds(sections) {
  const candidates = [...new Set(sections.map(s => Math.round((s.start + s.end) / 2 * 100) / 100))].sort((a, b) => a - b);
  const typesAt = t => new Set(sections.filter(s => s.start <= t && t < s.end).map(s => s.type));
  const missing = new Set(sections.map(s => s.type));
  const chosen = [];
  while (missing.size) {
    let best = null, bestCount = 0;
    for (const t of candidates) {
      const n = [...typesAt(t)].filter(type => missing.has(type)).length;
      if (n > bestCount) [best, bestCount] = [t, n];
    }
    if (best === null) break;
    chosen.push(best);
    for (const type of typesAt(best)) missing.delete(type);
  }
  // the rest spread over the demo
  for (const t of candidates) {
    if (chosen.length >= SECONDS_WANTED) break;
    if (chosen.every(c => Math.abs(c - t) > 4)) chosen.push(t);
  }
  return { seconds: chosen.sort((a, b) => a - b), typesAt };
}

// ---- the native player: one recorded frame at a second, at the page's size

// The demo with its script's first lines given; its files linked, or copied for the packager
// (which does not follow links).
function demoCopy(demo, lines, copy = false) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelbar-web-'));
  fs.mkdirSync(path.join(dir, 'data'));
  for (const name of fs.readdirSync(path.join(demo, 'data'))) {
    if (name === 'script.txt') continue;
    const from = path.join(demo, 'data', name), to = path.join(dir, 'data', name);
    if (copy) fs.cpSync(from, to, { recursive: true });
    else fs.symlinkSync(from, to);
  }
  const script = fs.readFileSync(path.join(demo, 'data', 'script.txt'), 'utf8')
    .split('\n').filter(l => !/^\s*(demo_start|demo_end|record|record_fps)\s/.test(l)).join('\n');
  fs.writeFileSync(path.join(dir, 'data', 'script.txt'), lines.join('\n') + '\n' + script);
  return dir;
}

function nativeFrame(o, second) {
  const dir = demoCopy(o.demo, [`demo_start ${second}`, 'record 1', 'record_fps 30', `demo_end ${second + 0.02}`]);
  const run = spawnSync(o.player, ['--window', '--size', `${WIDTH}x${HEIGHT}`, dir], {
    env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 60000 });
  const file = path.join(dir, 'video', '00000000.tga');
  if (run.status !== 0 || !fs.existsSync(file)) throw new Error(`native record at ${second}: ${run.status} ${run.stderr}`);
  const picture = decodeTga(fs.readFileSync(file));
  fs.rmSync(dir, { recursive: true, force: true });
  return picture;
}

// ---- the browser

function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(__dirname, '../../src/web/serve.py'), folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', chunk => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(String(chunk));
      if (m) resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
    });
    server.on('exit', code => reject(new Error('server ended: ' + code)));
  });
}

async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT } });
  const console_ = [];
  page.on('console', m => console_.push(m.text()));
  page.on('pageerror', e => console_.push('pageerror: ' + e.message));
  await page.goto(url);
  return { page, console_ };
}

async function heldFrame(browser, url, second) {
  const { page, console_ } = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}&at=${second}&pause=1`);
  await page.waitForFunction(() => window.zelbar.frames >= 3 || window.zelbar.state === 'ended', null, { timeout: 60000 });
  const state = await page.evaluate(() => window.zelbar);
  if (state.state === 'ended') throw new Error(`page at ${second} ended: ${state.errors.join('\n')}\n${console_.join('\n')}`);
  const picture = decodePng(await page.screenshot({ type: 'png' }));
  return { page, picture, state };
}

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

async function framesTest(browser, url, o) {
  const sections = scriptSections(fs.readFileSync(path.join(o.demo, 'data', 'script.txt'), 'utf8'));
  const { seconds, typesAt } = heldSeconds(sections);
  const covered = new Set();
  for (const second of seconds) {
    const native = nativeFrame(o, second);
    const { page, picture } = await heldFrame(browser, url, second);
    await page.close();
    const error = rmse(picture, native);
    const types = [...typesAt(second)];
    types.forEach(t => covered.add(t));
    writePpm(path.join(o.out, `web-${second}.ppm`), picture);
    writePpm(path.join(o.out, `native-${second}.ppm`), native);
    check(error <= FRAME_TOLERANCE, `frame at ${second} s: normalised RMSE ${error.toFixed(4)} (at most ${FRAME_TOLERANCE}) [${types.join(' ')}]`);
  }
  const all = new Set(sections.map(s => s.type));
  check([...all].every(t => covered.has(t)), `${covered.size} section types held: ${[...covered].sort().join(' ')}`);
}

async function musicTest(browser, url, o) {
  const count = 44100 * 2 * 10;
  const { page } = await heldFrame(browser, url, 1);
  const web = await page.evaluate(n => {
    const decoded = Module._malloc(4);
    const at = Module._web_musicSamples(n, decoded);
    const got = Module.HEAP32[decoded >> 2];
    Module._free(decoded);
    return Array.from(Module.HEAP16.subarray(at >> 1, (at >> 1) + got));
  }, count);
  await page.close();
  const music = path.join(o.demo, 'data', 'music.ogg');
  const raw = spawnSync('oggdec', ['-Q', '-R', '-b', '16', '-e', '0', '-s', '1', '-o', '-', music], { maxBuffer: 1 << 30 }).stdout;
  const native = new Int16Array(raw.buffer, raw.byteOffset, Math.min(count, raw.length >> 1));
  let differing = 0, most = 0;
  for (let i = 0; i < native.length; i++) {
    const d = Math.abs(native[i] - web[i]);
    if (d) differing++;
    most = Math.max(most, d);
  }
  // libvorbis built with -ffast-math by its own configure: clang and gcc round a few samples apart
  check(web.length === native.length && most <= 1 && differing <= native.length / 1000,
    `music: ${web.length} samples decoded in the page, ${differing} differ from oggdec's by at most ${most}`);
}

async function keysTest(browser, url) {
  // nothing plays before the visitor's first click (the browser's rule for sound)
  const { page: waiting } = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}`);
  await waiting.waitForFunction(() => window.zelbar.state !== 'loading', null, { timeout: 60000 });
  await waiting.waitForTimeout(500);
  const idle = await waiting.evaluate(() => ({ frames: window.zelbar.frames, note: document.getElementById('note').textContent }));
  await waiting.mouse.click(WIDTH / 2, HEIGHT / 2);
  await waiting.waitForFunction(() => window.zelbar.frames >= 10, null, { timeout: 60000 }).catch(() => {});
  const playing = await waiting.evaluate(() => ({ frames: window.zelbar.frames,
    audio: typeof SDL !== 'undefined' && SDL.audioContext ? SDL.audioContext.state : 'none' }));
  check(idle.frames === 0 && /Click/.test(idle.note) && playing.frames >= 10 && playing.audio === 'running',
    `the demo waits for a click ("${idle.note.slice(0, 40)}..."), then plays with its music (${playing.frames} frames, audio ${playing.audio})`);
  await waiting.close();

  const { page, picture: before } = await heldFrame(browser, url, 30);
  const frames = await page.evaluate(() => window.zelbar.frames);
  await page.keyboard.press('t');
  await page.waitForFunction(f => window.zelbar.frames >= f + 3, frames);
  const timing = decodePng(await page.screenshot({ type: 'png' }));
  const changed = rmse(before, timing);
  check(changed > 0.005, `T shows the timing overlay over the held frame (RMSE ${changed.toFixed(4)} from the frame without it)`);
  await page.keyboard.press('t');
  await page.waitForFunction(f => window.zelbar.frames >= f + 6, frames);
  const again = rmse(before, decodePng(await page.screenshot({ type: 'png' })));
  check(again < 0.002, `T again hides it (RMSE ${again.toFixed(4)})`);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zelbar.state === 'ended', null, { timeout: 20000 }).catch(() => {});
  const end = await page.evaluate(() => ({ state: window.zelbar.state, status: window.zelbar.status, note: document.getElementById('note').textContent }));
  check(end.state === 'ended' && end.status === 0 && /ended/.test(end.note), `Escape ends the demo (status ${end.status}: "${end.note}")`);
  await page.close();
}

// A copy of the page with another demo packed in, served on its own port.
async function servedCopy(o, demo) {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'zelbar-web-site-'));
  for (const name of fs.readdirSync(o.web)) if (!/^demo\./.test(name)) fs.copyFileSync(path.join(o.web, name), path.join(site, name));
  const pack = spawnSync('python3', [o.packager, path.join(site, 'demo.data'), '--preload', `${demo}/data@/demo/data`,
    `--js-output=${path.join(site, 'demo.js')}`, '--no-node'], { encoding: 'utf8' });
  if (pack.status !== 0) throw new Error('packing ' + demo + ': ' + pack.stderr);
  const { server, url } = await serve(site);
  return { url, close: () => { server.kill(); fs.rmSync(site, { recursive: true, force: true }); } };
}

// A copy of the page whose demo names a picture that is not there: the page shows what the
// native player writes on standard error for the same demo, and its status.
async function loadErrorTest(browser, o) {
  const demo = demoCopy(o.demo, [], true);
  const script = path.join(demo, 'data', 'script.txt');
  fs.writeFileSync(script, fs.readFileSync(script, 'utf8').replace(/data\/loading\/front\.jpg/, 'data/loading/missing.jpg'));
  const native = spawnSync(o.player, ['--window', '--size', `${WIDTH}x${HEIGHT}`, demo], {
    env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 60000 });
  const site = await servedCopy(o, demo);
  const { page } = await openPage(browser, site.url + '?autostart=1');
  await page.waitForFunction(() => window.zelbar.state === 'ended', null, { timeout: 60000 }).catch(() => {});
  const shown = await page.evaluate(() => ({ status: window.zelbar.status, text: document.querySelector('#note pre')?.textContent || '' }));
  await page.close();
  site.close();
  const reason = native.stderr.split('\n').filter(l => /missing\.jpg/.test(l));
  check(native.status === 255 && reason.length > 0 && shown.status === native.status &&
    reason.every(l => shown.text.split('\n').includes(l)),
    `a load error is shown on the page as the player words it: "${reason.join(' / ')}" (status ${shown.status})`);
  fs.rmSync(demo, { recursive: true, force: true });
}

// Debug mode: C takes the production's camera, which holds still until an arrow key flies it
// (the browser's key codes run past the 323 of SDL 1.2).
async function freeCameraTest(browser, o) {
  const demo = demoCopy(o.demo, ['debug 1'], true);
  const site = await servedCopy(o, demo);
  const { page } = await openPage(browser, `${site.url}?size=${WIDTH}x${HEIGHT}&at=48&pause=1`);
  const framesAfter = async n => {
    const f = await page.evaluate(() => window.zelbar.frames);
    await page.waitForFunction(g => window.zelbar.frames >= g, f + n, { timeout: 60000 });
    return decodePng(await page.screenshot({ type: 'png' }));
  };
  await page.waitForFunction(() => window.zelbar.frames >= 3, null, { timeout: 60000 });
  await page.keyboard.press('c');
  const taken = await framesAfter(5);
  const held = await framesAfter(20);
  await page.keyboard.down('ArrowUp');
  const flown = await framesAfter(30);
  await page.keyboard.up('ArrowUp');
  await page.close();
  site.close();
  fs.rmSync(demo, { recursive: true, force: true });
  const still = rmse(taken, held), moved = rmse(held, flown);
  check(still < 0.002 && moved > 0.01,
    `debug mode: the taken camera holds still (RMSE ${still.toFixed(4)}) and Up flies it (RMSE ${moved.toFixed(4)})`);
}

async function fpsRun(browser, url, seconds) {
  const { page } = await openPage(browser, `${url}?size=${WIDTH}x${HEIGHT}&autostart=1`);
  await page.waitForFunction(() => window.zelbar.frames >= 1, null, { timeout: 60000 });
  const first = await page.evaluate(() => window.zelbar.firstFrameMs);
  const rates = [];
  let last = await page.evaluate(() => [window.zelbar.frames, performance.now()]);
  for (let i = 0; i < seconds; i++) {
    await page.waitForTimeout(1000);
    const now = await page.evaluate(() => [window.zelbar.frames, performance.now(), window.zelbar.state]);
    if (now[2] === 'ended') break;
    rates.push((now[0] - last[0]) * 1000 / (now[1] - last[1]));
    last = now;
  }
  await page.close();
  rates.sort((a, b) => a - b);
  console.log(`info first frame ${Math.round(first)} ms after start; median ${rates[rates.length >> 1]?.toFixed(1)} fps over ${rates.length} s at ${WIDTH}x${HEIGHT}`);
}

async function main() {
  const o = options();
  fs.mkdirSync(o.out, { recursive: true });
  const { chromium } = require('playwright-core');
  const { server, url } = await serve(o.web);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--autoplay-policy=no-user-gesture-required', '--no-sandbox'],
  });
  try {
    let bytes = 0;
    for (const name of fs.readdirSync(o.web)) bytes += fs.statSync(path.join(o.web, name)).size;
    check(bytes <= 5 * 1024 * 1024, `page files ${(bytes / 1048576).toFixed(2)} MB (at most 5)`);
    if (o.fps) await fpsRun(browser, url, o.fps);
    const steps = { frames: () => framesTest(browser, url, o), music: () => musicTest(browser, url, o),
      keys: () => keysTest(browser, url), camera: () => freeCameraTest(browser, o),
      error: () => loadErrorTest(browser, o) };
    for (const [name, step] of Object.entries(steps))
      if (!o.only || o.only.split(',').includes(name)) await step();
  } finally {
    await browser.close();
    server.kill();
  }
  if (failures.length) {
    console.log(`${failures.length} web check(s) failed; pictures in ${o.out}`);
    process.exit(1);
  }
}

main().catch(e => {
  console.error(e.stack || String(e));
  process.exit(1);
});
