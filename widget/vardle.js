// The page's small framework: a registry of views, each a panel of the core with its own
// refresh timer, and a few helpers they share. A new panel is one more file in views/ that
// calls Vardle.register, and one more script line in index.html.
(function () {
  'use strict';
  var listeners = {};

  // A desktop started with LANG=C hands its web view the language "C", which no Intl format
  // takes (the chart library's time axis throws at load): such a page reads as US English.
  try {
    Intl.getCanonicalLocales(navigator.language);
  } catch (error) {
    Object.defineProperty(navigator, 'language', {value: 'en-US'});
    Object.defineProperty(navigator, 'languages', {value: ['en-US']});
  }

  window.Vardle = {
    views: [],

    // view: {id, title, interval (ms), available(core), build(section), refresh(core)}
    register: function (view) {
      this.views.push(view);
    },

    // Page functions the core calls (takeProcessesList, ...) fan out to the views as events.
    on: function (name, fn) {
      (listeners[name] = listeners[name] || []).push(fn);
    },
    emit: function (name, value) {
      (listeners[name] || []).forEach(function (fn) {
        try {
          fn(value);
        } catch (error) {
          console.error(error);
        }
      });
    },

    // Whether the core offers an operation: a panel that has not been built yet is left out.
    has: function (core, name) {
      return !!core && typeof core[name] === 'function';
    },

    // An element with its class and, optionally, the field name tests and styles look for.
    el: function (tag, className, field) {
      var e = document.createElement(tag);
      if (className) e.className = className;
      if (field) e.dataset.field = field;
      return e;
    },

    // Always text, never markup: names come from the machine (process names hold anything).
    setText: function (e, value) {
      var text = value === undefined || value === null ? '' : String(value);
      if (e.textContent !== text) e.textContent = text;
    },

    // The address of a file the core names by its path (a cached icon, the wallpaper picture):
    // a page served over HTTP can't load "file://" addresses, so the host serves these two
    // kinds of file at paths of its own (under the token it gives the page with its core,
    // window.vardleHome). Empty for anything else.
    homeImage: function (path) {
      var text = String(path || '');
      var local = location.protocol === 'file:';
      var wallpaper = text.match(/^file:\/\/(\/.*\/Library\/Widgets\/wallpaper_vardle2\.png)$/);
      var home = window.vardleHome || '/_home/';
      if (wallpaper) return local ? text : home + 'wallpaper.png';
      var cached = text.match(/^\/.*\/Library\/Caches\/vardle2\/(Icons\/.+)$/);
      if (!cached) return '';
      if (local) return 'file://' + encodeURI(text);
      return home + 'cache/' + cached[1].split('/').map(encodeURIComponent).join('/');
    },

    // The leading number of a panel text ("57%" reads 57).
    number: function (text) {
      var n = parseFloat(text);
      return isFinite(n) ? n : 0;
    },

    // One rule for every size the page shows, on every panel: powers of 1024, a unit after a
    // space, one decimal below 10 and none above. Rounded up, as df rounds, so that a volume
    // reads what df -h says of it.
    size: function (bytes) {
      return scaled(bytes, ['B', 'KB', 'MB', 'GB', 'TB', 'PB'], true);
    },

    // One rule for every rate: the same steps from K/s up. The core reports any speed from
    // 300 to 1024 bytes a second as 1025, so 1025 means "some, under a kilobyte a second".
    rate: function (bytesPerSecond) {
      var v = Number(bytesPerSecond) || 0;
      if (v <= 0) return '0 K/s';
      if (v <= 1025) return '< 1 K/s';
      return scaled(v / 1024, ['K/s', 'M/s', 'G/s', 'T/s'], false);
    },

    // Uptime in seconds as days, hours and minutes: "2 d 03:14".
    uptime: function (seconds) {
      var m = Math.floor(Math.max(0, Number(seconds) || 0) / 60);
      var two = function (n) {
        return (n < 10 ? '0' : '') + n;
      };
      return Math.floor(m / 1440) + ' d ' + two(Math.floor(m / 60) % 24) + ':' + two(m % 60);
    },

    // A temperature in degrees Celsius in the page's unit.
    degrees: function (celsius, unit) {
      var v = unit === 'F' ? celsius * 9 / 5 + 32 : celsius;
      return Math.round(v) + ' \u00b0' + (unit === 'F' ? 'F' : 'C');
    }
  };

  // wholeFirst: the first unit (bytes) has no fractions.
  function scaled(value, units, wholeFirst) {
    var v = Math.max(0, Number(value) || 0);
    var i = 0;
    while (v >= 1024 && i < units.length - 1) {
      v /= 1024;
      i++;
    }
    // Rounded up at the shown precision; a tenth is added in integers to stay exact.
    var text = v < 10 && !(wholeFirst && i === 0) ? (Math.ceil(Math.round(v * 1e6) / 1e5) / 10).toFixed(1)
                               : String(Math.ceil(Math.round(v * 1e6) / 1e6));
    if (text === '10.0') text = '10';
    if (Number(text) >= 1024 && i < units.length - 1) return '1.0 ' + units[i + 1];
    return text + ' ' + units[i];
  }
})();
