// The page around the player: loads the demo's data and the wasm, starts on the first click or
// key (the browser lets sound start only then), shows the player's error lines if it fails and
// a line when the demo ends. The query may set size=WxH, at=SECONDS (start there), pause=1 (hold
// that first frame) and autostart=1.
'use strict';
(function () {
  const query = new URLSearchParams(location.search);
  const note = document.getElementById('note');
  const canvas = document.getElementById('canvas');
  const errors = [];
  const page = window.zelbar = { state: 'loading', frames: 0, errors, status: null, firstFrameMs: null };
  const t0 = performance.now();
  let startedAt = 0;

  function say(text, lines) {
    note.textContent = '';
    if (text) note.append(text);
    if (lines && lines.length) {
      const pre = document.createElement('pre');
      pre.textContent = lines.join('\n');
      note.append(pre);
    }
  }

  function size() {
    const asked = /^(\d+)x(\d+)$/.exec(query.get('size') || '');
    if (asked) return [asked[1], asked[2]];
    return [Math.max(2, innerWidth), Math.max(2, innerHeight)];
  }

  window.Module = {
    canvas,
    noInitialRun: true,
    print: line => console.log(line),
    // the GL emulation's own notes go to the console only: the page shows the player's lines
    printErr: line => {
      if (!/^(WARNING: using emscripten GL|TODO: )/.test(line)) errors.push(line);
      console.warn(line);
    },
    setStatus: () => {},
    onFrame: (shown, demoTime) => {
      page.frames = shown;
      page.demoTime = demoTime;
      if (shown === 1 && page.firstFrameMs === null) page.firstFrameMs = performance.now() - startedAt;
    },
    // every exit passes here, also the one Emscripten makes when main first waits for a frame:
    // that one is passed over (a status of 0 before the player said it ends)
    quit: (status, toThrow) => {
      if (status === 0 && !Module.ending) throw toThrow;
      if (page.state === 'ended') throw toThrow;
      // as a shell reports a process's status: exit(-1) is 255
      status &= 255;
      page.status = status;
      page.state = 'ended';
      // the player's own words, as it writes them on standard error
      const shown = errors.filter(line => line.trim() !== '');
      if (status !== 0) say('The demo could not play:', shown);
      else say('The demo has ended. Reload the page to see it again.');
      canvas.style.visibility = status !== 0 ? 'hidden' : 'visible';
      throw toThrow;
    },
    onRuntimeInitialized: () => {
      page.state = 'ready';
      page.readyMs = performance.now() - t0;
      if (query.get('autostart') === '1' || query.has('at')) start();
      else {
        say('Click or press a key to start (Escape ends, F and T show the overlays, double-click or F11: full screen)');
        addEventListener('click', start, { once: true });
        addEventListener('keydown', start, { once: true });
      }
    },
  };

  function start() {
    if (page.state !== 'ready') return;
    removeEventListener('click', start);
    removeEventListener('keydown', start);
    page.state = 'playing';
    say('');
    canvas.focus();
    const [w, h] = size();
    const args = ['--window', '--size', w + 'x' + h];
    if (query.has('at')) args.push('--at', String(Number(query.get('at'))));
    if (query.get('pause') === '1') args.push('--hold');
    args.push('/demo');
    startedAt = performance.now();
    Module.callMain(args);
  }

  // The emulation's texture combiner names its interpolation factor after the unit alone, so a
  // unit that interpolates both colour and alpha declares it twice: the second one is renamed.
  const shaderSource = WebGL2RenderingContext.prototype.shaderSource;
  WebGL2RenderingContext.prototype.shaderSource = function (shader, source) {
    const seen = {};
    const renamed = {};
    const lines = source.split('\n').map(line => {
      const declared = /^\s*(?:float|vec3|vec4) (tej_env\d+_colorSrc2) =/.exec(line);
      if (declared) {
        const name = declared[1];
        seen[name] = (seen[name] || 0) + 1;
        renamed[name] = seen[name] > 1 ? name + '_' + seen[name] : name;
      }
      return line.replace(/tej_env\d+_colorSrc2\b/g, name => renamed[name] || name);
    });
    return shaderSource.call(this, shader, lines.join('\n'));
  };

  function fullScreen() {
    if (!document.fullscreenElement) document.documentElement.requestFullscreen().catch(() => {});
    else document.exitFullscreen();
  }
  addEventListener('dblclick', fullScreen);
  addEventListener('keydown', event => {
    if (event.key === 'F11') {
      event.preventDefault();
      event.stopImmediatePropagation();
      fullScreen();
    }
  }, true);

  function load(src) {
    const script = document.createElement('script');
    script.src = src;
    script.async = false;
    script.onerror = () => say('The page could not load ' + src);
    document.body.append(script);
  }
  load('demo.js');
  load('zelbar.js');
})();
