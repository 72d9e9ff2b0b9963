// The page's small framework: a registry of views, each a panel of the core with its own
// refresh timer, and a few helpers they share. A new panel is one more file in views/ that
// calls Vardle.register, and one more script line in index.html.
(function () {
  'use strict';
  var listeners = {};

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
    }
  };
})();
