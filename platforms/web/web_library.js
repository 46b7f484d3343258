// The browser's side of the platform: the picture on the canvas, the 70.086 Hz refresh clock and
// the keyboard buffer. The page (screen.js) owns the elements and listens through `TunnelMachine.on`.

mergeInto(LibraryManager.library, {
  $TunnelMachine: {
    // A refresh of the 320x200 mode, in ms: the mode's rate (core/vga_mode.h) comes with the switch
    // to graphics.
    refreshMillis: 0,

    canvas: null,      // set by the page; replaced by a fresh one when its WebGL context is lost
    present: null,     // how frames reach the canvas: one of the two presentations below
    lost: false,       // a WebGL context was lost since the presentation was chosen
    renderer: null,    // the WebGL renderer's name, where the browser tells it
    software: false,   // WebGL runs on a software rasteriser here: the frames go by RGBA
    preserveDrawingBuffer: false,  // for tests that read the WebGL canvas back
    page: null,        // views of the wasm's screen page, palette (RGBA) and RGBA picture
    colours: null,
    picture: null,
    origin: 0,         // performance.now() of refresh 0: the switch to graphics
    refresh: 0,        // the last refresh a wait returned at
    frames: 0,         // frames shown since the switch to graphics
    keystrokes: 0,     // waiting in the keyboard buffer
    keyWaiter: null,   // wakes a ReadKeystroke that found the buffer empty
    holdAfter: 0,      // when > 0, the wait after that frame lasts until release()
    paused: false,     // while set, the clock stands still: a wait lasts until pause(false)
    held: null,        // the wait being held
    waking: false,     // a resumption of the wasm is under way
    hostMillis: 0,     // time spent in the page during it, not in wasm
    // Per run, over the resumptions at the refreshes: each copies a frame to the screen page,
    // shows it, tests for a key and draws the next frame. wasmMillis is all the time spent in wasm,
    // expansion and drawing included, and with Asyncify's unwinding and rewinding; presentMillis the
    // page's handing of the frame to the canvas (the texture upload and the draw, or putImageData).
    stats: null,
    on: {},            // the page's listeners: graphics(), text(), frame(n), failure(line)

    // A keystroke on the page.
    keystroke: function() {
      TunnelMachine.keystrokes++;
      var waiter = TunnelMachine.keyWaiter;
      if (waiter) {
        TunnelMachine.keyWaiter = null;
        waiter();
      }
    },

    holding: function() {
      var machine = TunnelMachine;
      return machine.paused || (machine.holdAfter > 0 && machine.frames >= machine.holdAfter);
    },

    // Lets the held wait go on, unless something still holds it; it returns at the next refresh
    // from now.
    letGo: function() {
      var machine = TunnelMachine;
      var held = machine.held;
      if (held && !machine.holding()) {
        machine.held = null;
        held();
      }
    },

    // Ends the hold after a frame.
    release: function() {
      TunnelMachine.holdAfter = 0;
      TunnelMachine.letGo();
    },

    // Stops the clock, or starts it again: the frames go on from where they were, none made up.
    pause: function(paused) {
      TunnelMachine.paused = paused;
      TunnelMachine.letGo();
    },

    // Runs a resumption of the wasm and books the time it takes.
    resume: function(wakeUp) {
      var stats = TunnelMachine.stats;
      TunnelMachine.hostMillis = 0;
      TunnelMachine.waking = true;
      var start = performance.now();
      wakeUp();
      var spent = performance.now() - start;
      TunnelMachine.waking = false;
      stats.wakes++;
      stats.wasmMillis += spent - TunnelMachine.hostMillis;
      stats.hostMillis += TunnelMachine.hostMillis;
    },

    // The names of the software rasterisers that browsers run WebGL on where there is no GPU (or
    // none they trust): Chromium's SwiftShader, Mesa's llvmpipe and softpipe, Windows' WARP ("Microsoft
    // Basic Render Driver") and GDI, and the "Software" renderers of others. There the RGBA path is
    // the cheaper by far: a WebGL frame is drawn and composited on the CPU too, in the browser's
    // GPU process (docs/web.md, "Figures").
    isSoftware: function(renderer) {
      return /swiftshader|llvmpipe|softpipe|software|basic render driver|gdi generic/i.test(renderer);
    },

    // The renderer's name: the unmasked one where the browser gives it (Chromium), else RENDERER,
    // which some browsers fill with it (Firefox) and others with their own name ("WebKit WebGL").
    rendererName: function(gl) {
      var info = gl.getExtension('WEBGL_debug_renderer_info');
      return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '');
    },

    // The screen page as a one-byte-a-pixel texture and the palette as a 256 x 1 texture, each
    // pixel's colour looked up by the GPU, sampled at the texels' centres with nearest sampling:
    // WebGL 2, or WebGL 1 with a luminance texture. Null where the canvas gives neither, or where
    // WebGL runs on a software rasteriser; the canvas then holds a context it cannot use for 2D.
    webgl: function(canvas) {
      var machine = TunnelMachine;
      var attributes = {alpha: false, antialias: false, depth: false, stencil: false, powerPreference: 'low-power',
                        preserveDrawingBuffer: machine.preserveDrawingBuffer};
      var kind = 'webgl2';
      var gl = canvas.getContext(kind, attributes);
      if (!gl) {
        kind = 'webgl';
        gl = canvas.getContext(kind, attributes);
      }
      if (!gl) return null;
      machine.renderer = machine.rendererName(gl);
      if (machine.isSoftware(machine.renderer)) {
        machine.software = true;
        var lose = gl.getExtension('WEBGL_lose_context');
        if (lose) lose.loseContext();  // its memory back at once, not at the next collection
        return null;
      }
      var pageFormat = kind === 'webgl2' ? [gl.R8, gl.RED] : [gl.LUMINANCE, gl.LUMINANCE];
      var program = gl.createProgram();
      function attach(type, source) {
        var shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
      }
      attach(gl.VERTEX_SHADER, 'attribute vec2 corner; void main() { gl_Position = vec4(corner, 0.0, 1.0); }');
      // Row 0 of the page is the top row of the canvas, whose fragments have the largest y. Half
      // floats are enough: they hold every texel centre of the page and of the palette well within
      // half a texel.
      attach(gl.FRAGMENT_SHADER,
             'precision mediump float; uniform sampler2D page, palette;' +
             'void main() {' +
             '  float index = texture2D(page, vec2(gl_FragCoord.x / 320.0, 1.0 - gl_FragCoord.y / 200.0)).r;' +
             '  gl_FragColor = texture2D(palette, vec2((index * 255.0 + 0.5) / 256.0, 0.5));' +
             '}');
      gl.bindAttribLocation(program, 0, 'corner');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
      gl.useProgram(program);
      gl.uniform1i(gl.getUniformLocation(program, 'palette'), 1);
      // One triangle that covers the canvas.
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      function texture(unit, internalFormat, format, width, height) {
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        gl.texImage2D(gl.TEXTURE_2D, 0, internalFormat, width, height, 0, format, gl.UNSIGNED_BYTE, null);
      }
      texture(1, gl.RGBA, gl.RGBA, 256, 1);
      texture(0, pageFormat[0], pageFormat[1], 320, 200);  // unit 0 stays active, for the page's uploads
      var palette = -1;  // the palette version on the texture
      var presentation = {
        kind: kind,
        takesPage: true,
        show: function(paletteVersion) {
          if (paletteVersion !== palette) {
            gl.activeTexture(gl.TEXTURE1);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, machine.colours);
            gl.activeTexture(gl.TEXTURE0);
            palette = paletteVersion;
          }
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, pageFormat[1], gl.UNSIGNED_BYTE, machine.page);
          gl.drawArrays(gl.TRIANGLES, 0, 3);
        },
        // The canvas's RGBA pixels, top row first.
        read: function() {
          var rows = new Uint8Array(320 * 200 * 4);
          gl.readPixels(0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, rows);
          var pixels = new Uint8Array(rows.length);
          for (var y = 0; y < 200; y++) pixels.set(rows.subarray((199 - y) * 1280, (200 - y) * 1280), y * 1280);
          return pixels;
        },
      };
      // A lost context (the GPU reset, or taken back from a page in the background): the frames
      // go on in RGBA on a fresh canvas, and the next run tries WebGL again.
      canvas.addEventListener('webglcontextlost', function() {
        if (machine.present !== presentation) return;
        machine.lost = true;
        machine.replaceCanvas();
        machine.present = machine.rgba(machine.canvas);
      });
      return presentation;
    },

    // The RGBA picture the wasm expands, put on a 2D canvas. Null where the canvas holds a WebGL
    // context.
    rgba: function(canvas) {
      var context = canvas.getContext('2d', {alpha: false});
      if (!context) return null;
      var image = new ImageData(TunnelMachine.picture, 320, 200);
      return {
        kind: '2d',
        takesPage: false,
        show: function() { context.putImageData(image, 0, 0); },
        read: function() { return new Uint8Array(context.getImageData(0, 0, 320, 200).data.buffer); },
      };
    },

    // The canvas in its place in the page, new: a canvas keeps the first kind of context it gave.
    replaceCanvas: function() {
      var old = TunnelMachine.canvas;
      var fresh = old.cloneNode(false);
      var focused = document.activeElement === old;
      old.replaceWith(fresh);
      TunnelMachine.canvas = fresh;
      if (focused) fresh.focus();
    },

    // WebGL where the canvas has it (again, after a loss) on a GPU, else RGBA.
    choosePresentation: function() {
      var machine = TunnelMachine;
      if (machine.lost) {
        machine.lost = false;
        machine.replaceCanvas();
      }
      var present = (!machine.software && machine.webgl(machine.canvas)) || machine.rgba(machine.canvas);
      if (!present) {
        // A WebGL context that could not be set up, or that runs on the CPU.
        machine.replaceCanvas();
        present = machine.rgba(machine.canvas);
      }
      machine.present = present;
    },

    // A frame has gone to the canvas, `start` ms after the start of its presentation.
    shown: function(start) {
      var machine = TunnelMachine;
      machine.frames++;
      if (machine.waking) machine.stats.presentMillis += performance.now() - start;
      if (machine.on.frame) machine.on.frame(machine.frames);
      machine.hostMillis += performance.now() - start;
    },
  },

  tunnel_enter_graphics__deps: ['$TunnelMachine'],
  tunnel_enter_graphics: function(page, colours, picture, refreshesNumerator, refreshesDenominator) {
    var machine = TunnelMachine;
    machine.refreshMillis = 1000 * refreshesDenominator / refreshesNumerator;
    machine.page = HEAPU8.subarray(page, page + 320 * 200);
    machine.colours = HEAPU8.subarray(colours, colours + 256 * 4);
    machine.picture = new Uint8ClampedArray(HEAPU8.buffer, picture, 320 * 200 * 4);
    if (!machine.present || machine.lost) machine.choosePresentation();
    machine.origin = performance.now();
    machine.refresh = 0;
    machine.frames = 0;
    machine.stats = {wakes: 0, wasmMillis: 0, renderMillis: 0, expansionMillis: 0, presentMillis: 0, hostMillis: 0};
    if (machine.on.graphics) machine.on.graphics();
  },

  tunnel_enter_text__deps: ['$TunnelMachine'],
  tunnel_enter_text: function() {
    if (TunnelMachine.on.text) TunnelMachine.on.text();
  },

  // Returns at the start of the next refresh on the grid of absolute times from `origin`: a late
  // frame (a busy or hidden tab, a frozen or paused page) waits for the refresh after now, so the
  // program carries on at its pace with no burst of frames to catch up. Each refresh is returned at
  // once at most, even if the timer fires a little early.
  tunnel_wait_refresh__deps: ['$TunnelMachine', '$Asyncify'],
  tunnel_wait_refresh: function(renderMillis) {
    var machine = TunnelMachine;
    // Asyncify calls this once to suspend and once more when it rewinds: book the first only.
    if (machine.waking && Asyncify.state === Asyncify.State.Normal) machine.stats.renderMillis += renderMillis;
    return Asyncify.handleSleep(function(wakeUp) {
      function arm() {
        var now = performance.now();
        var next = Math.floor((now - machine.origin) / machine.refreshMillis) + 1;
        machine.refresh = Math.max(machine.refresh + 1, next);
        var delay = machine.origin + machine.refresh * machine.refreshMillis - now;
        setTimeout(function() { machine.resume(wakeUp); }, delay);
      }
      if (machine.holding()) {
        machine.held = arm;
      } else {
        arm();
      }
    });
  },

  // The screen page to the canvas as it is, where the canvas looks the colours up itself: 1 if so,
  // 0 if it takes the RGBA picture (tunnel_show_picture).
  tunnel_show_page__deps: ['$TunnelMachine'],
  tunnel_show_page: function(paletteVersion) {
    var machine = TunnelMachine;
    if (!machine.present.takesPage) return 0;
    var start = performance.now();
    machine.present.show(paletteVersion);
    machine.shown(start);
    return 1;
  },

  tunnel_show_picture__deps: ['$TunnelMachine'],
  tunnel_show_picture: function(expansionMillis) {
    var machine = TunnelMachine;
    var start = performance.now();
    machine.present.show();
    if (machine.waking) machine.stats.expansionMillis += expansionMillis;
    machine.shown(start);
  },

  tunnel_key_waiting__deps: ['$TunnelMachine'],
  tunnel_key_waiting: function() {
    return TunnelMachine.keystrokes > 0 ? 1 : 0;
  },

  tunnel_wait_keystroke__deps: ['$TunnelMachine', '$Asyncify'],
  tunnel_wait_keystroke: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var machine = TunnelMachine;
      function take() {
        machine.keystrokes--;
        wakeUp();
      }
      if (machine.keystrokes > 0) {
        take();
      } else {
        machine.keyWaiter = take;
      }
    });
  },

  tunnel_report_failure__deps: ['$TunnelMachine'],
  tunnel_report_failure: function(program, reason) {
    var line = UTF8ToString(program) + ': ' + UTF8ToString(reason);
    console.error(line);
    if (TunnelMachine.on.failure) TunnelMachine.on.failure(line);
  },
});
