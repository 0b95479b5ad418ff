/*
 * Reading script of the invoice reading page.
 *
 * Makes InvoiceReaderCore.Reader available. A reader takes the option
 * progress(label, p), reads a list of File objects (images and PDF documents)
 * with readFiles and resolves to the recognised words; terminate() ends its
 * recognition worker. Everything it loads comes from InvoiceReaderConfig, which
 * the page sets before this script runs: PDF.js, Tesseract.js, its worker, its
 * core and the language data all lie below the page's own server.
 *
 * The word objects are described in README.md beside this file.
 */
(function (global) {
  'use strict';

  // Bidirectional marks that the engine puts around right-to-left runs; they
  // would travel into the server's matching as invisible characters.
  const BIDI_MARKS = /[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;
  const PDF_DPI = 200;
  // The longer side of an A4 page at 300 dpi: enough for invoice print, and it
  // keeps a 50-megapixel photograph from costing minutes and gigabytes.
  const MAX_SIDE = 3508;
  const LANGUAGES = 'ara+eng';
  const PAGE_SEGMENTATION_AUTO = '3';
  // Share of the progress bar given to loading the engine.
  const ENGINE_SHARE = 0.1;

  const texts = {
    noConfig: 'إعدادات صفحة القراءة غير موجودة.',
    pdfLibrary: 'تعذّر تحميل قارئ ملفات PDF.',
    ocrLibrary: 'تعذّر تحميل محرك التعرّف على النص.',
    engine: 'تعذّر تشغيل محرك التعرّف على النص أو تحميل بيانات اللغة العربية والإنجليزية.',
    pdfOpen: (name) => 'تعذّر فتح ملف PDF «' + name + '». تأكد أنه ملف سليم.',
    pdfPassword: (name) => 'ملف PDF «' + name + '» محمي بكلمة مرور. أزل الحماية ثم أعد المحاولة.',
    pdfPage: (name, page) => 'تعذّر عرض الصفحة ' + page + ' من ملف «' + name + '».',
    image: (name) => 'تعذّر فتح الصورة «' + name + '». استخدم صورة سليمة بصيغة JPEG أو PNG أو WebP.',
    recognise: (name) => 'تعذّر التعرّف على النص في «' + name + '».',
    stepEngine: 'تحميل محرك التعرّف على النص',
    stepLanguage: 'تحميل بيانات اللغة',
    stepOpen: (name) => 'فتح «' + name + '»',
    stepRender: (name, page, pages) => 'تجهيز الصفحة ' + page + ' من ' + pages + ' في «' + name + '»',
    stepRead: (name, page, pages) => 'قراءة الصفحة ' + page + ' من ' + pages + ' في «' + name + '»',
    stepDone: 'اكتملت القراءة',
  };

  class ReadError extends Error {}

  function config() {
    const cfg = global.InvoiceReaderConfig;
    if (!cfg || !cfg.tesseract) throw new ReadError(texts.noConfig);
    return cfg;
  }

  const loadedScripts = new Map();
  function loadScript(url) {
    if (!loadedScripts.has(url)) {
      loadedScripts.set(url, new Promise((resolve, reject) => {
        const element = document.createElement('script');
        element.src = url;
        element.onload = () => resolve();
        element.onerror = () => {
          loadedScripts.delete(url);
          element.remove();
          reject(new Error('script failed: ' + url));
        };
        document.head.appendChild(element);
      }));
    }
    return loadedScripts.get(url);
  }

  async function pdfLibrary() {
    const cfg = config();
    try {
      await loadScript(cfg.pdfjsUrl);
    } catch (error) {
      throw new ReadError(texts.pdfLibrary);
    }
    const lib = global.pdfjsLib;
    if (!lib || !lib.getDocument) throw new ReadError(texts.pdfLibrary);
    lib.GlobalWorkerOptions.workerSrc = cfg.pdfjsWorker;
    return lib;
  }

  async function tesseractLibrary() {
    const cfg = config();
    try {
      await loadScript(cfg.tesseractUrl);
    } catch (error) {
      throw new ReadError(texts.ocrLibrary);
    }
    const lib = global.Tesseract;
    if (!lib || !lib.createWorker) throw new ReadError(texts.ocrLibrary);
    return lib;
  }

  // Creates the recognition worker, or fails as soon as the engine reports a
  // failure. Tesseract.js reports a failed language download only to its error
  // handler and leaves its own promise pending, so the two are raced; the web
  // worker it spawned is caught on the way so that a failed start can end it.
  async function createEngine(onStatus) {
    const lib = await tesseractLibrary();
    const paths = config().tesseract;
    let failStart;
    const failure = new Promise((resolve, reject) => { failStart = reject; });
    let started = false;
    let spawned = null;
    const NativeWorker = global.Worker;
    global.Worker = function CapturedWorker(url, options) {
      const worker = new NativeWorker(url, options);
      spawned = worker;
      return worker;
    };
    let creation;
    try {
      creation = lib.createWorker(LANGUAGES, lib.OEM.LSTM_ONLY, {
        workerPath: paths.workerPath,
        corePath: paths.corePath,
        langPath: paths.langPath,
        gzip: true,
        cacheMethod: 'none',
        workerBlobURL: false,
        logger: (message) => onStatus(message),
        errorHandler: (error) => { if (!started) failStart(error); },
      });
    } finally {
      global.Worker = NativeWorker;
    }
    try {
      const engine = await Promise.race([creation, failure]);
      started = true;
      await engine.setParameters({ tessedit_pageseg_mode: PAGE_SEGMENTATION_AUTO });
      return engine;
    } catch (error) {
      if (spawned) spawned.terminate();
      creation.then((engine) => engine.terminate(), () => {});
      throw new ReadError(texts.engine);
    }
  }

  // Grey levels in binary PGM: the engine reads it without decoding a
  // compressed image again, and it is a third of the size of RGB.
  function canvasToPgm(canvas) {
    const context = canvas.getContext('2d');
    const { width, height } = canvas;
    const rgba = context.getImageData(0, 0, width, height).data;
    const header = new TextEncoder().encode('P5\n' + width + ' ' + height + '\n255\n');
    const out = new Uint8Array(header.length + width * height);
    out.set(header, 0);
    for (let i = 0, j = header.length; i < rgba.length; i += 4, j += 1) {
      out[j] = (rgba[i] * 299 + rgba[i + 1] * 587 + rgba[i + 2] * 114 + 500) / 1000;
    }
    return out;
  }

  function fitted(width, height) {
    const longer = Math.max(width, height);
    const scale = longer > MAX_SIDE ? MAX_SIDE / longer : 1;
    return {
      width: Math.max(1, Math.round(width * scale)),
      height: Math.max(1, Math.round(height * scale)),
    };
  }

  function whiteCanvas(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
    return canvas;
  }

  function release(canvas) {
    canvas.width = 0;
    canvas.height = 0;
  }

  function isPdf(file) {
    return file.type === 'application/pdf' || /\.pdf$/i.test(file.name);
  }

  function clean(text) {
    return String(text == null ? '' : text).replace(BIDI_MARKS, '').trim();
  }

  // The engine's blocks, paragraphs, lines and words, flattened into word objects.
  function wordsOf(blocks, place) {
    const words = [];
    (blocks || []).forEach((block, b) => {
      (block.paragraphs || []).forEach((paragraph, p) => {
        (paragraph.lines || []).forEach((line, l) => {
          const kept = (line.words || [])
            .map((word) => ({ word, text: clean(word.text) }))
            .filter((entry) => entry.text.length > 0);
          const lineText = kept.map((entry) => entry.text).join(' ');
          kept.forEach((entry, w) => {
            const box = entry.word.bbox || {};
            words.push({
              text: entry.text,
              confidence: Math.round((Number(entry.word.confidence) || 0) * 100) / 100,
              bbox: { x0: box.x0 | 0, y0: box.y0 | 0, x1: box.x1 | 0, y1: box.y1 | 0 },
              file: place.file,
              name: place.name,
              page: place.page,
              block: b,
              paragraph: p,
              line: l,
              word: w,
              line_text: lineText,
              width: place.width,
              height: place.height,
            });
          });
        });
      });
    });
    return words;
  }

  class Reader {
    constructor(options) {
      const progress = options && options.progress;
      this._progress = typeof progress === 'function' ? progress : () => {};
      this._engine = null;
      this._current = null; // { base, share, label } of the step being recognised
    }

    _report(label, p) {
      const fraction = Math.min(1, Math.max(0, Number(p) || 0));
      try {
        this._progress(label, fraction);
      } catch (error) {
        // A failing progress listener must not end the reading.
      }
    }

    _onEngineStatus(message) {
      const p = Number(message && message.progress) || 0;
      const status = message && message.status;
      if (status === 'recognizing text' && this._current) {
        this._report(this._current.label, this._current.base + this._current.share * p);
      } else if (status === 'loading language traineddata') {
        this._report(texts.stepLanguage, ENGINE_SHARE * (0.3 + 0.6 * p));
      } else if (!this._current && typeof status === 'string') {
        this._report(texts.stepEngine, ENGINE_SHARE * 0.3 * p);
      }
    }

    async _ensureEngine() {
      if (!this._engine) {
        this._report(texts.stepEngine, 0);
        this._engine = await createEngine((message) => this._onEngineStatus(message));
      }
      return this._engine;
    }

    async _recognise(canvas, place, dpi) {
      const engine = this._engine;
      const pixels = canvasToPgm(canvas);
      let result;
      try {
        await engine.setParameters({ user_defined_dpi: String(dpi || 0) });
        result = await engine.recognize(pixels, {}, { blocks: true, text: false });
      } catch (error) {
        throw new ReadError(texts.recognise(place.name));
      }
      return wordsOf(result && result.data && result.data.blocks, place);
    }

    async _readImage(file, index, base, share, words) {
      let bitmap;
      try {
        bitmap = await createImageBitmap(file);
      } catch (error) {
        throw new ReadError(texts.image(file.name));
      }
      const size = fitted(bitmap.width, bitmap.height);
      const canvas = whiteCanvas(size.width, size.height);
      canvas.getContext('2d').drawImage(bitmap, 0, 0, size.width, size.height);
      bitmap.close();
      const place = { file: index, name: file.name, page: 1, width: size.width, height: size.height };
      this._current = { base, share, label: texts.stepRead(file.name, 1, 1) };
      this._report(this._current.label, base);
      try {
        words.push(...await this._recognise(canvas, place, 0));
      } finally {
        release(canvas);
      }
    }

    async _readPdf(file, index, base, share, words) {
      const lib = await pdfLibrary();
      const data = new Uint8Array(await file.arrayBuffer());
      const task = lib.getDocument({ data, isEvalSupported: false, disableFontFace: false, useSystemFonts: false });
      let pdf;
      try {
        pdf = await task.promise;
      } catch (error) {
        task.destroy();
        if (error && error.name === 'PasswordException') throw new ReadError(texts.pdfPassword(file.name));
        throw new ReadError(texts.pdfOpen(file.name));
      }
      try {
        const pages = pdf.numPages;
        for (let number = 1; number <= pages; number += 1) {
          const pageBase = base + (share * (number - 1)) / pages;
          const pageShare = share / pages;
          this._current = null;
          this._report(texts.stepRender(file.name, number, pages), pageBase);
          let canvas;
          let place;
          let dpi = PDF_DPI;
          try {
            const page = await pdf.getPage(number);
            const natural = page.getViewport({ scale: 1 });
            const wanted = PDF_DPI / 72;
            const longer = Math.max(natural.width, natural.height) * wanted;
            const scale = longer > MAX_SIDE ? (wanted * MAX_SIDE) / longer : wanted;
            const viewport = page.getViewport({ scale });
            dpi = Math.round(scale * 72);
            canvas = whiteCanvas(Math.max(1, Math.floor(viewport.width)), Math.max(1, Math.floor(viewport.height)));
            // A page without a view never gets an animation frame, and the
            // display intent waits for one.
            await page.render({ canvasContext: canvas.getContext('2d'), viewport, intent: 'print' }).promise;
            page.cleanup();
            place = { file: index, name: file.name, page: number, width: canvas.width, height: canvas.height };
          } catch (error) {
            if (canvas) release(canvas);
            throw new ReadError(texts.pdfPage(file.name, number));
          }
          this._current = { base: pageBase, share: pageShare, label: texts.stepRead(file.name, number, pages) };
          this._report(this._current.label, pageBase);
          try {
            words.push(...await this._recognise(canvas, place, dpi));
          } finally {
            release(canvas);
          }
        }
      } finally {
        pdf.destroy();
      }
    }

    // Resolves to the words of all files, in file order, page by page. On any
    // failure the worker is ended before the error is passed on.
    async readFiles(files) {
      const list = Array.from(files || []);
      const words = [];
      try {
        await this._ensureEngine();
        const share = list.length ? (1 - ENGINE_SHARE) / list.length : 0;
        for (let index = 0; index < list.length; index += 1) {
          const file = list[index];
          const base = ENGINE_SHARE + share * index;
          this._current = null;
          this._report(texts.stepOpen(file.name), base);
          if (isPdf(file)) await this._readPdf(file, index, base, share, words);
          else await this._readImage(file, index, base, share, words);
        }
        this._current = null;
        this._report(texts.stepDone, 1);
        return words;
      } catch (error) {
        await this.terminate();
        if (error instanceof ReadError) throw error;
        throw new ReadError(texts.recognise(list.map((file) => file.name).join('، ')));
      }
    }

    async terminate() {
      const engine = this._engine;
      this._engine = null;
      this._current = null;
      if (engine) {
        try {
          await engine.terminate();
        } catch (error) {
          // Already gone.
        }
      }
    }
  }

  global.InvoiceReaderCore = { Reader };
})(window);
