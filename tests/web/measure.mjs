// The page's figures in headless Chromium, as the tests run it (no GPU: the compositor works in
// software and WebGL runs on SwiftShader):
// - its weight: every file the service worker keeps, and the worker, as they are and gzipped;
// - the time from navigation to the first frame on the canvas, on a first visit (nothing cached)
//   and with the network off after it (everything from the service worker's cache);
// - the CPU time of all the browser's processes (its own, the page's renderer, the GPU process and
//   the rest, from /proc: Linux only) while glowtunnel runs, with the page's own choice of
//   presentation, with WebGL (the renderer stubbed as a GPU, so that the page takes it) and with
//   no WebGL at all;
// - per program, the time per frame with WebGL and with the RGBA picture: in the page
//   (performance.now() around the work: the wasm, of it the drawing and the expansion, and the
//   presentation), the CPU time of all the browser's processes and of the renderer's main thread,
//   beside the native frame's drawing (frame_benchmark, when its path is given: back to back, and
//   paced one frame a refresh as the page's are);
// - a few of the calls a frame makes, back to back and once a refresh, and V8's sampling profile
//   of one more run of glowtunnel each way, which says where the main thread's time goes.
// The runs take turns program by program and way by way, round after round, so that a machine whose
// speed drifts moves all alike. The page is cross-origin isolated here, for performance.now() in
// steps of 5 us.
//   node measure.mjs [loads] [seconds per run] [rounds] [path of frame_benchmark] [seconds of glowtunnel]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, onAGpu, pageDir, programs, serve, setUp, waitForState } from './browser.mjs';
import { refreshMillis } from './product_constants.mjs';

const loads = Number(process.argv[2] || 10);
const seconds = Number(process.argv[3] || 5);
const rounds = Number(process.argv[4] || 3);
const nativeBenchmark = process.argv[5] || null;
const longSeconds = Number(process.argv[6] || 20);

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const spread = (values, digits) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}..${Math.max(...values).toFixed(digits)})`;

console.log(`Page folder ${pageDir}`);
let total = 0, packed = 0, workerBytes = 0, workerPacked = 0;
for (const file of fs.readdirSync(pageDir).sort()) {
  const data = fs.readFileSync(path.join(pageDir, file));
  const gzipped = zlib.gzipSync(data, { level: 9 }).length;
  if (file === 'sw.js') {
    workerBytes = data.length;
    workerPacked = gzipped;
  }
  total += data.length;
  packed += gzipped;
  console.log(`  ${file.padEnd(21)} ${String(data.length).padStart(7)} bytes  (${gzipped} gzipped)`);
}
console.log(`  ${'cached'.padEnd(21)} ${String(total - workerBytes).padStart(7)} bytes  (${packed - workerPacked} gzipped)`);
console.log(`  ${'total'.padEnd(21)} ${String(total).padStart(7)} bytes  (${packed} gzipped)`);

// The native frame's drawing, in us, from frame_benchmark (Google Benchmark's real time per frame):
// back to back, or paced (one frame a refresh, each timed alone, as the page draws them).
function nativeMicros(program, paced) {
  const filter = `--benchmark_filter=^${paced ? 'paced/' : ''}${program}/`;
  const report = JSON.parse(execFileSync(nativeBenchmark, [filter, '--benchmark_format=json'],
                                         { stdio: ['ignore', 'pipe', 'ignore'] }));
  const [result] = report.benchmarks;
  const scale = { ns: 1e-3, us: 1, ms: 1e3 }[result.time_unit];
  return result.real_time * scale;
}

// WebGL taken away, for the CPU's path.
const withoutWebGL = () => {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
    return kind.includes('webgl') ? null : getContext.call(this, kind, ...rest);
  };
};

// The CPU time so far of every process of the browser (this script's children and theirs), from
// /proc, in seconds: by the kind of process (--type: the browser's own has none), and of the
// renderers' main threads.
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
function browserCpu() {
  const parents = new Map();
  const cpu = new Map();  // pid: [kind, seconds, of it the main thread's]
  const seconds = (stat) => {
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return [Number(fields[1]), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond];  // ppid; utime + stime
  };
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const [parent, total] = seconds(fs.readFileSync(`/proc/${name}/stat`, 'utf8'));
      const [, main] = seconds(fs.readFileSync(`/proc/${name}/task/${name}/stat`, 'utf8'));
      const kind = /--type=([\w-]+)/.exec(fs.readFileSync(`/proc/${name}/cmdline`, 'utf8'))?.[1] || 'browser';
      parents.set(Number(name), parent);
      cpu.set(Number(name), [kind, total, main]);
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let up = parents.get(pid); up !== undefined; up = parents.get(up)) if (up === process.pid) return true;
    return false;
  };
  return new Map([...cpu].filter(([pid]) => ours(pid)));
}
// The CPU seconds spent between two snapshots: all of it, by kind, and the renderers' main threads.
function cpuBetween(before, after) {
  const spent = { all: 0, main: 0, kinds: {} };
  for (const [pid, [kind, total, main]] of after) {
    const [, total0, main0] = before.get(pid) || [kind, 0, 0];
    spent.all += total - total0;
    spent.kinds[kind] = (spent.kinds[kind] || 0) + total - total0;
    if (kind === 'renderer') spent.main += main - main0;
  }
  return spent;
}

// V8's sampling profile: the self time of each function, in us, by name; the wasm's functions (the
// release build has no names) together, and the page's own script apart from the browser's calls.
function selfTimes(profile) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const times = new Map();
  profile.samples.forEach((id, i) => {
    const frame = byId.get(id).callFrame;
    let name = frame.functionName || '(anonymous)';
    if (frame.url.endsWith('.wasm') || /^\$?func\d+$|^wasm-function/.test(name)) name = 'wasm';
    else if (frame.url.endsWith('tunnel.js')) name = `${name} (tunnel.js)`;
    const delta = profile.timeDeltas[i + 1] ?? 0;  // the time until the next sample
    times.set(name, (times.get(name) || 0) + delta);
  });
  return times;
}

const server = await serve(pageDir, { isolated: true });
const browser = await launch();
try {
  // A first visit in a fresh context, so that nothing comes from a cache; then, once its service
  // worker is active, the same page again with the network off. The first of all is not counted:
  // it starts the browser's GPU process.
  const online = [], offline = [];
  for (let i = -1; i < loads; i++) {
    const context = await browser.newContext();
    let page = await context.newPage();
    await page.goto(`${server.url}#glowtunnel`);
    const first = (await waitForState(page, 'state.firstFrameMillis !== null')).firstFrameMillis;
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.close();
    await context.setOffline(true);
    page = await context.newPage();
    await page.goto(`${server.url}#glowtunnel`);
    const again = (await waitForState(page, 'state.firstFrameMillis !== null')).firstFrameMillis;
    if (!await page.evaluate(() => navigator.serviceWorker.controller !== null)) throw new Error('offline, not served by the service worker');
    await context.close();
    if (i >= 0) {
      online.push(first);
      offline.push(again);
    }
  }
  console.log(`First frame after navigation, ${loads} loads (ms): first visit ${spread(online, 1)}, ` +
              `offline after it ${spread(offline, 1)}`);

  // The ways a program is shown: the page's own choice, WebGL (the renderer stubbed as a GPU's) and
  // the RGBA picture (WebGL taken away), with the presentation each must give.
  const ways = {
    chosen: { init: '', presentation: null },
    webgl: { init: onAGpu, presentation: 'webgl2' },
    rgba: { init: `(${withoutWebGL})()`, presentation: '2d' },
  };

  // One run of a program: after one second of warming up, `seconds` of the stats and of the CPU
  // time, or of the sampling profile.
  async function run(program, way, seconds, profiling = false) {
    const context = await browser.newContext();
    if (ways[way].init) await context.addInitScript(ways[way].init);
    await setUp(context, {});
    const page = await context.newPage();
    await page.goto(`${server.url}#${program}`);
    const state = await waitForState(page, 'state.frames >= 1');
    if (ways[way].presentation && state.presentation !== ways[way].presentation) {
      throw new Error(`${program} is shown by ${state.presentation}`);
    }
    if (!await page.evaluate(() => crossOriginIsolated)) throw new Error('the page is not cross-origin isolated');
    await page.waitForTimeout(1000);
    const snapshot = () => page.evaluate(() => ({ ...tunnelTest.stats(), time: performance.now() }));
    const cdp = profiling && await context.newCDPSession(page);
    if (profiling) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 20 });
      await cdp.send('Profiler.start');
    }
    const cpu0 = browserCpu();
    const a = await snapshot();
    await page.waitForTimeout(seconds * 1000);
    const b = await snapshot();
    const cpu = cpuBetween(cpu0, browserCpu());
    const profile = profiling ? (await cdp.send('Profiler.stop')).profile : null;
    await context.close();
    const n = b.wakes - a.wakes;
    const per = (key) => (b[key] - a[key]) / n;
    const elapsed = (b.time - a.time) / 1000;
    return {
      presentation: state.presentation,
      frame: per('wasmMillis') + per('presentMillis'), wasm: per('wasmMillis'), drawing: per('renderMillis'),
      expansion: per('expansionMillis'), present: per('presentMillis'), rate: n / elapsed,
      cpu, cpuShare: cpu.all / elapsed, allPerFrame: cpu.all * 1000 / n, mainPerFrame: cpu.main * 1000 / n,
      profile: profiling ? selfTimes(profile) : null, frames: n,
    };
  }

  // glowtunnel each way, `longSeconds` at a time: the CPU time of all the browser's processes.
  const long = { chosen: [], webgl: [], rgba: [] };
  for (let round = 0; round < rounds; round++) {
    const order = Object.keys(long);
    for (const way of round % 2 === 0 ? order : order.reverse()) long[way].push(await run('glowtunnel', way, longSeconds));
  }
  console.log(`\nglowtunnel for ${longSeconds} s, ${rounds} runs each way: CPU seconds of all the browser's processes, median (range)`);
  for (const [way, runs] of Object.entries(long)) {
    const kinds = [...new Set(runs.flatMap((r) => Object.keys(r.cpu.kinds)))].sort();
    console.log(`  ${way.padEnd(7)} (${runs[0].presentation}): ${spread(runs.map((r) => r.cpu.all), 2)} s, ` +
                `${spread(runs.map((r) => r.cpuShare * 100), 0)} % of a core; ` +
                kinds.map((kind) => `${kind} ${spread(runs.map((r) => r.cpu.kinds[kind] || 0), 2)}`).join(', '));
  }

  const results = Object.fromEntries(programs.map((program) => [program, { native: [], paced: [], webgl: [], rgba: [] }]));
  for (let round = 0; round < rounds; round++) {
    for (const program of programs) {
      const result = results[program];
      if (nativeBenchmark) {
        result.native.push(nativeMicros(program, false));
        result.paced.push(nativeMicros(program, true));
      }
      for (const way of round % 2 === 0 ? ['webgl', 'rgba'] : ['rgba', 'webgl']) result[way].push(await run(program, way, seconds));
    }
  }

  const us = (runs, key) => runs.map((r) => r[key] * 1000);
  console.log(`\nPer frame, median (range) of ${rounds} rounds of ${seconds} s, in us. "frame": the wasm and the presentation,` +
              ` "rest": the wasm less the drawing and the expansion (the copy to the screen page, the key test, Asyncify's` +
              ` unwinding and rewinding, the timer); "CPU": all the browser's processes, "main": the renderer's main thread`);
  for (const program of programs) {
    const { native, paced, webgl, rgba } = results[program];
    console.log(`${program}${native.length ? `: native frame's drawing ${spread(native, 1)} back to back, ` +
                `${spread(paced, 1)} paced` : ''}`);
    for (const [name, runs] of [['WebGL', webgl], ['RGBA', rgba]]) {
      const rest = runs.map((r) => (r.wasm - r.drawing - r.expansion) * 1000);
      let line = `  ${name}: frame ${spread(us(runs, 'frame'), 1)} = drawing ${spread(us(runs, 'drawing'), 1)}`;
      if (name === 'RGBA') line += ` + expansion ${spread(us(runs, 'expansion'), 1)}`;
      line += ` + rest ${spread(rest, 1)} + ${name === 'WebGL' ? 'texture upload and draw' : 'putImageData'} ${spread(us(runs, 'present'), 1)}` +
              `; CPU ${spread(us(runs, 'allPerFrame'), 0)}, main ${spread(us(runs, 'mainPerFrame'), 0)}; ${spread(runs.map((r) => r.rate), 2)} frames/s`;
      if (native.length) {
        line += `; frame / native ${spread(runs.map((r, i) => r.frame * 1000 / native[i]), 2)}` +
                `, drawing / native ${spread(runs.map((r, i) => r.drawing * 1000 / native[i]), 2)}` +
                `; frame / paced native ${spread(runs.map((r, i) => r.frame * 1000 / paced[i]), 2)}` +
                `, drawing / paced native ${spread(runs.map((r, i) => r.drawing * 1000 / paced[i]), 2)}`;
      }
      console.log(line);
    }
  }

  // The same calls back to back and once a refresh, after the idle time between frames, in a page
  // that runs no program (the embed with a name that is none): what a frame's start costs.
  {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.url}embed.html#none`);
    await waitForState(page, 'state.ready && state.text !== null');
    const probe = await page.evaluate(async (refreshMillis) => {
      const canvas = document.createElement('canvas');
      const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false });
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, 320, 200, 0, gl.RED, gl.UNSIGNED_BYTE, null);
      const data = new Uint8Array(64000);
      const calls = {
        setTimeout: () => setTimeout(() => {}, 1),
        texSubImage2D: () => gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RED, gl.UNSIGNED_BYTE, data),
        drawArrays: () => gl.drawArrays(gl.TRIANGLES, 0, 3),
      };
      const result = {};
      for (const [name, call] of Object.entries(calls)) {
        let start = performance.now();
        for (let i = 0; i < 1000; i++) call();
        const backToBack = (performance.now() - start) / 1000;
        let spent = 0;
        for (let i = 0; i < 100; i++) {
          await new Promise((resolve) => setTimeout(resolve, refreshMillis));
          start = performance.now();
          call();
          spent += performance.now() - start;
        }
        result[name] = [backToBack * 1000, spent / 100 * 1000];
      }
      return result;
    }, refreshMillis);
    await context.close();
    console.log('\nA call back to back, and once a refresh from a timer (us): ' + Object.entries(probe)
      .map(([name, [backToBack, once]]) => `${name} ${backToBack.toFixed(1)} and ${once.toFixed(1)}`).join(', '));
  }

  // Where the main thread's time goes, in a run of glowtunnel each way with V8's sampling profiler.
  for (const way of ['webgl', 'rgba']) {
    const result = await run('glowtunnel', way, seconds, true);
    const entries = [...result.profile].filter(([name]) => name !== '(idle)').sort((a, b) => b[1] - a[1]);
    const busy = entries.reduce((sum, [, micros]) => sum + micros, 0) / result.frames;
    console.log(`\nglowtunnel, ${way === 'webgl' ? 'WebGL' : 'RGBA'}: V8's profile, self time per frame (us), ${busy.toFixed(1)} in all` +
                ` (in the page: frame ${(result.frame * 1000).toFixed(1)})`);
    console.log(entries.slice(0, 14).map(([name, micros]) => `  ${name} ${(micros / result.frames).toFixed(1)}`).join('\n'));
  }
} finally {
  await browser.close();
  await server.close();
}
