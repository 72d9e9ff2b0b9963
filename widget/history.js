// History: the last 15 minutes of every figure the page shows, a small graph per panel and,
// on a click, a larger chart with axes and the values under the pointer. The page keeps what
// it already asked the core for, so history costs the host nothing; it lives in this
// origin's local storage, so a reload finds it. A small graph is redrawn at most once for each
// pixel of its 15 minutes, when figures have come, and not while the page is hidden.
(function () {
  'use strict';
  var KEEP_MS = 15 * 60 * 1000;
  var STORE = 'vardle.history';
  var SAVE_EVERY_MS = 30000;
  var tables = load();  // panel id -> {t: [seconds], cols: {key: [value or null]}}
  var panels = {};      // panel id -> {small, big, options}
  var saved = 0;

  function load() {
    try {
      var kept = JSON.parse(window.localStorage.getItem(STORE));
      if (kept && typeof kept === 'object') return kept;
    } catch (error) {
      // a broken or missing store starts history afresh
    }
    return {};
  }

  function save() {
    saved = Date.now();
    try {
      window.localStorage.setItem(STORE, JSON.stringify(tables));
    } catch (error) {
      // storage full or refused: history is kept for this load only
    }
  }
  window.addEventListener('pagehide', save);

  function table(id) {
    var t = tables[id];
    if (!t || !Array.isArray(t.t) || typeof t.cols !== 'object') t = tables[id] = {t: [], cols: {}};
    return t;
  }

  function trim(t, now) {
    var drop = 0;
    while (drop < t.t.length && t.t[drop] < (now - KEEP_MS) / 1000) drop++;
    if (!drop) return;
    t.t.splice(0, drop);
    Object.keys(t.cols).forEach(function (key) {
      t.cols[key].splice(0, drop);
      if (t.cols[key].every(function (v) { return v === null; })) delete t.cols[key];
    });
  }

  // The panel's figures as uPlot takes them: times, then one row per series, in key order.
  function data(id, keys) {
    var t = table(id);
    return [t.t.slice()].concat(keys.map(function (key) {
      return (t.cols[key] || []).slice();
    }));
  }

  function style(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || '#888';
  }

  var PALETTE = ['--user', '--inactive', '--system', '--wired', '--accent', '--dim'];

  function seriesOf(p, keys) {
    return [{}].concat(keys.map(function (key, i) {
      var colour = style(PALETTE[i % PALETTE.length]);
      return {
        label: p.options.label(key), stroke: colour, width: 1.5, spanGaps: false,
        value: function (u, v) { return v === null || v === undefined ? '--' : p.options.format(v); }
      };
    }));
  }

  function keysOf(id, p, big) {
    var keys = Object.keys(table(id).cols).sort();
    return big || !p.options.small ? keys : keys.filter(p.options.small);
  }

  function makeSmall(id, p) {
    if (!window.uPlot) return;
    p.smallKeys = keysOf(id, p, false);
    p.drawn = Date.now();
    p.stale = false;
    if (p.small) p.small.destroy();
    p.small = new window.uPlot({
      width: p.box.clientWidth || 240, height: 36, class: 'spark-plot',
      legend: {show: false}, cursor: {show: false}, select: {show: false},
      axes: [{show: false}, {show: false}],
      scales: {x: {time: true}, y: {range: p.options.range || yRange}},
      series: seriesOf(p, p.smallKeys)
    }, data(id, p.smallKeys), p.box);
  }

  // The small graph again once the time of a pixel of its 15 minutes has passed (some 4 s on
  // a panel's width; a panel refreshing more often adds its figures at the next), or at once
  // for a series come or gone. Nothing is drawn while the page is hidden.
  function drawSmall(id, p, now) {
    if (!p.stale || document.hidden || !window.uPlot) return;
    var keys = keysOf(id, p, false);
    if (!p.small || keys.join() !== p.smallKeys.join()) {
      makeSmall(id, p);
      return;
    }
    if (now - p.drawn < KEEP_MS / Math.max(1, p.small.width)) return;
    p.drawn = now;
    p.stale = false;
    p.small.setData(data(id, keys));
  }

  // Back on screen, each graph catches up at once.
  document.addEventListener('visibilitychange', function () {
    var now = Date.now();
    Object.keys(panels).forEach(function (id) {
      panels[id].drawn = 0;
      drawSmall(id, panels[id], now);
    });
  });

  function yRange(u, min, max) {
    return [Math.min(0, min || 0), Math.max(1, max || 1) * 1.1];
  }

  function openChart(id) {
    var p = panels[id];
    if (!window.uPlot || !p) return;
    var dialog = document.getElementById('chart');
    var title = document.getElementById('chart-title');
    var place = document.getElementById('chart-plot');
    Vardle.setText(title, p.options.title + ', last 15 minutes');
    if (chart) chart.plot.destroy();
    var keys = keysOf(id, p, true);
    var axis = {stroke: style('--text'), grid: {stroke: style('--edge')},
                ticks: {stroke: style('--edge')}};
    chart = {id: id, keys: keys, plot: new window.uPlot({
      width: Math.min(640, window.innerWidth - 60), height: 280,
      scales: {x: {time: true}, y: {range: p.options.range || yRange}},
      axes: [axis, Object.assign({}, axis, {size: 70, values: function (u, splits) {
        return splits.map(p.options.format);
      }})],
      series: seriesOf(p, keys)
    }, data(id, keys), place)};
    if (!dialog.open) dialog.showModal();
  }
  var chart = null;

  Vardle.history = {
    keepMs: KEEP_MS,

    // Puts the panel's small graph into section. options: {title, label(key), format(value),
    // small(key): whether the small graph shows the key, range}.
    panel: function (id, section, options) {
      var box = Vardle.el('button', 'spark', id + '-history');
      box.type = 'button';
      box.setAttribute('aria-label', options.title + ' history: open the chart');
      box.addEventListener('click', function () {
        openChart(id);
      });
      section.appendChild(box);
      var p = panels[id] = {box: box, options: options, small: null, smallKeys: [], drawn: 0,
                            stale: false};
      box.dataset.points = String(table(id).t.length);
      // Drawn once the panel has its width.
      requestAnimationFrame(function () {
        makeSmall(id, p);
      });
    },

    // One refresh's figures of a panel, {key: number or null}, taken now.
    add: function (id, figures) {
      var now = Date.now();
      var t = table(id);
      var n = t.t.length;
      t.t.push(now / 1000);
      Object.keys(figures).forEach(function (key) {
        var v = Number(figures[key]);
        if (figures[key] === null || !isFinite(v)) return;
        if (!t.cols[key]) t.cols[key] = new Array(n).fill(null);
      });
      Object.keys(t.cols).forEach(function (key) {
        var v = figures[key];
        t.cols[key].push(v === null || v === undefined || !isFinite(Number(v)) ? null : Number(v));
      });
      trim(t, now);
      var p = panels[id];
      if (p) {
        p.box.dataset.points = String(t.t.length);
        p.stale = true;
        drawSmall(id, p, now);
      }
      if (chart && chart.id === id && document.getElementById('chart').open) {
        if (keysOf(id, p, true).join() === chart.keys.join()) chart.plot.setData(data(id, chart.keys));
        else openChart(id);
      }
      if (now - saved > SAVE_EVERY_MS) save();
    },

    // The figures kept for a panel (for tests and the chart).
    points: function (id) {
      return table(id).t.length;
    }
  };

  // The larger chart's dialog, shared by every panel.
  document.addEventListener('DOMContentLoaded', function () {
    var dialog = Vardle.el('dialog', 'chart');
    dialog.id = 'chart';
    dialog.setAttribute('aria-labelledby', 'chart-title');
    var head = Vardle.el('div', 'chart-head');
    var title = Vardle.el('h2', 'view-title');
    title.id = 'chart-title';
    var close = Vardle.el('button', 'switch', 'chart-close');
    close.type = 'button';
    close.textContent = 'Close';
    close.addEventListener('click', function () {
      dialog.close();
    });
    head.appendChild(title);
    head.appendChild(close);
    dialog.appendChild(head);
    var place = Vardle.el('div', 'chart-plot');
    place.id = 'chart-plot';
    dialog.appendChild(place);
    dialog.addEventListener('close', function () {
      if (chart) chart.plot.destroy();
      chart = null;
    });
    document.body.appendChild(dialog);
  });
})();
