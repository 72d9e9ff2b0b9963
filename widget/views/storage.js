// Storage: every volume with its icon, name, the used share on the panel's 53-step bar (drawn
// here across the view's width), free and used sizes, and the exact byte counts.
(function () {
  'use strict';
  var list;
  var icons = {};  // volume name -> icon address, once the core has drawn it

  function bytes(n) {
    return typeof n === 'number' && isFinite(n) ? n.toLocaleString('en-US') : '';
  }

  function row() {
    var r = {};
    r.item = Vardle.el('li', 'volume', 'volume');
    r.icon = Vardle.el('img', 'volume-icon', 'volume-icon');
    r.icon.alt = '';
    r.icon.width = 32;
    r.icon.height = 32;
    r.icon.hidden = true;  // shown once it has loaded
    // An icon the browser can't draw is left out rather than shown broken.
    r.icon.addEventListener('error', function () {
      r.icon.hidden = true;
    });
    r.icon.addEventListener('load', function () {
      r.icon.hidden = false;
    });
    r.name = Vardle.el('span', 'volume-name', 'volume-name');
    r.share = Vardle.el('span', 'dim volume-share', 'volume-share');
    var head = Vardle.el('div', 'volume-head');
    head.appendChild(r.name);
    head.appendChild(r.share);
    r.bar = Vardle.el('div', 'volbar', 'volume-bar');
    r.used = Vardle.el('div', 'volbar-used', 'volume-bar-used');
    r.bar.appendChild(r.used);
    r.sizes = Vardle.el('div', 'volume-sizes');
    r.free = Vardle.el('span', 'value', 'volume-free');
    r.usedText = Vardle.el('span', 'value', 'volume-used');
    r.sizes.appendChild(r.usedText);
    r.sizes.appendChild(document.createTextNode(' used, '));
    r.sizes.appendChild(r.free);
    r.sizes.appendChild(document.createTextNode(' free'));
    r.bytes = Vardle.el('div', 'dim volume-bytes', 'volume-bytes');
    var text = Vardle.el('div', 'volume-text');
    [head, r.bar, r.sizes, r.bytes].forEach(function (e) {
      text.appendChild(e);
    });
    r.item.appendChild(r.icon);
    r.item.appendChild(text);
    return r;
  }

  var rows = [];

  Vardle.register({
    id: 'storage',
    title: 'Storage',
    // Sizes change slowly; a mount shows within this long.
    interval: 10000,
    available: function (core) {
      return Vardle.has(core, 'updateStorage');
    },
    build: function (section) {
      list = Vardle.el('ul', 'volumes', 'storage-volumes');
      section.appendChild(list);
    },
    refresh: function (core) {
      var volumes = core.updateStorage();
      if (!Array.isArray(volumes)) return;
      while (rows.length < volumes.length) {
        var r = row();
        rows.push(r);
        list.appendChild(r.item);
      }
      while (rows.length > volumes.length) list.removeChild(rows.pop().item);
      volumes.forEach(function (v, i) {
        if (!Array.isArray(v) || v.length < 6) return;
        var r = rows[i];
        var name = String(v[0]);
        Vardle.setText(r.name, name);
        Vardle.setText(r.usedText, v[4]);
        Vardle.setText(r.free, v[3]);
        Vardle.setText(r.share, v[5] + ' / 53');
        Vardle.setText(r.bytes, bytes(v[1]) + ' of ' + bytes(v[2]) + ' bytes free');
        r.used.style.width = Math.min(100, Vardle.number(v[5]) / 53 * 100) + '%';
        r.bar.dataset.length = v[5];
        if (!(name in icons) || icons[name] === null) {
          // The core answers with a file of its cache folder; the host serves it as PNG.
          icons[name] = Vardle.homeImage(core.pathToDiskIcon_(name)) || null;
        }
        var address = icons[name];
        if (!address) r.icon.hidden = true;
        if (address && r.icon.getAttribute('src') !== address) r.icon.src = address;
      });
    }
  });
})();
