// Processor: the total and the two units' bars of the panel, the load average, uptime and
// clock, every processor's share, the history, and the busiest processes, sortable by
// processor or memory.
(function () {
  'use strict';
  // The process list is asked for only while it is on screen, and at most this often: each
  // ask runs the process-status tool.
  var LIST_EVERY_MS = 3000;
  var SHOWN = 5;  // busiest processes shown
  var f = {};
  var unitCount = 0;
  var sort = 'r';
  var listSeen = false;
  var lastAsk = 0;
  var commands = {};  // pid -> [full command, application name], while the pid is listed
  var icons = {};  // pid -> the icon's address ('' for none), while the pid is listed
  // The uptime the core last gave, and when by the page's clock: the minute shown changes once
  // a minute, so the core is asked again only when, by that clock, the minute may have ended.
  var uptime = null;

  function cell(parent, className, field, label) {
    var box = Vardle.el('div', className);
    var value = Vardle.el('span', 'value', field);
    box.appendChild(value);
    if (label) {
      var l = Vardle.el('span', 'dim');
      l.textContent = label;
      box.appendChild(l);
    }
    parent.appendChild(box);
    return value;
  }

  function core() {
    return window.vardleCore;
  }

  function command(pid) {
    if (!(pid in commands)) {
      var answer = Vardle.has(core(), 'getProcessCommand_') ? core().getProcessCommand_(pid) : null;
      commands[pid] = Array.isArray(answer) ? answer : ['', ''];
    }
    return commands[pid];
  }

  // A process's icon stays the one its application's cached file gives while it is listed.
  function iconOf(pid) {
    if (!(pid in icons)) {
      icons[pid] = Vardle.has(core(), 'pathToAppIconForPID_')
        ? Vardle.homeImage(core().pathToAppIconForPID_(pid)) : '';
    }
    return icons[pid];
  }

  // One row of the list, made once and filled again at each list: only what changed is set,
  // so that a list that stands still draws nothing.
  function processRow() {
    var r = {app: null};
    r.item = Vardle.el('li', 'process', 'process');
    r.icon = Vardle.el('img', 'picon', 'process-icon');
    r.icon.alt = '';
    r.icon.addEventListener('error', function () {
      r.icon.hidden = true;
    });
    r.name = Vardle.el('span', 'pname', 'process-name');
    r.figure = Vardle.el('span', 'pcpu', 'process-figure');
    r.item.appendChild(r.figure);
    return r;
  }

  // An application's row is a button that raises it (or opens it when it has gone).
  function holder(r, app) {
    if (r.main && (r.app !== '') === (app !== '')) return;
    var main = Vardle.el(app ? 'button' : 'span', 'process-main');
    if (app) {
      main.type = 'button';
      main.addEventListener('click', function () {
        if (Vardle.has(core(), 'launchAppWithName_')) core().launchAppWithName_(r.app);
      });
    }
    main.appendChild(r.icon);
    main.appendChild(r.name);
    if (r.main) r.item.replaceChild(main, r.main);
    else r.item.insertBefore(main, r.figure);
    r.main = main;
  }

  function fillRow(r, entry) {
    var pid = Number(entry[2]);
    var known = command(pid);
    var app = String(known[1] || '');
    holder(r, app);
    if (app && r.app !== app) r.main.setAttribute('aria-label', 'Bring ' + app + ' forward');
    r.app = app;
    var src = iconOf(pid);
    if (r.src !== src) {
      // A new address may load where the last one failed.
      r.src = src;
      r.icon.hidden = !src;
      if (src) r.icon.src = src;
      else r.icon.removeAttribute('src');
    }
    Vardle.setText(r.name, app || entry[0]);
    var title = (known[0] || entry[0]) + ' (pid ' + pid + ')';
    if (r.main.title !== title) r.main.title = title;
    if (sort === 'm') {
      // The tool's resident size is in kilobytes.
      Vardle.setText(r.figure, Vardle.size(Number(entry[3]) * 1024));
    } else {
      // The share comes as a 32-bit float (98.1 arrives as 98.0999984741211): one decimal.
      var share = Number(entry[1]);
      Vardle.setText(r.figure, (isFinite(share) ? Math.round(share * 10) / 10 : '?') + '%');
    }
    if (r.item.dataset.pid !== String(pid)) r.item.dataset.pid = String(pid);
  }

  var rows = [];

  // The list in the tool's order: it sorted it by the letter asked.
  function showProcesses(list) {
    if (!Array.isArray(list) || !f.processes) return;
    var body = f.processes;
    var listed = {};
    var shown = 0;
    list.slice(0, SHOWN).forEach(function (entry) {
      if (!Array.isArray(entry) || entry.length < 4) return;
      if (shown === rows.length) rows.push(processRow());
      var r = rows[shown++];
      fillRow(r, entry);
      if (r.item.parentNode !== body) body.appendChild(r.item);
    });
    for (var i = shown; i < rows.length; i++) {
      if (rows[i].item.parentNode === body) body.removeChild(rows[i].item);
    }
    // What is known of a pid is kept while the tool lists it, shown or not: the busiest few
    // change places from one list to the next.
    list.forEach(function (entry) {
      if (Array.isArray(entry)) listed[Number(entry[2])] = true;
    });
    [commands, icons].forEach(function (known) {
      Object.keys(known).forEach(function (pid) {
        if (!listed[pid]) delete known[pid];
      });
    });
    if (body.dataset.sort !== sort) body.dataset.sort = sort;
  }

  function askForList(force) {
    var now = Date.now();
    if (!listSeen || document.hidden || (!force && now - lastAsk < LIST_EVERY_MS)) return;
    if (!Vardle.has(core(), 'askForProcessesListWithSort_')) return;
    lastAsk = now;
    core().askForProcessesListWithSort_(sort);
  }

  function showAll(usage) {
    var grid = f.all;
    while (grid.children.length < usage.length) {
      var n = grid.children.length + 1;
      var box = Vardle.el('div', 'cpu-box');
      var bar = Vardle.el('div', 'cpu', 'cpu');
      bar.appendChild(Vardle.el('div', 'cpu-system'));
      bar.appendChild(Vardle.el('div', 'cpu-user'));
      var label = Vardle.el('span', 'cpu-label');
      label.textContent = String(n);
      label.setAttribute('aria-hidden', 'true');
      box.appendChild(bar);
      box.appendChild(label);
      grid.appendChild(box);
    }
    while (grid.children.length > usage.length) grid.removeChild(grid.lastChild);
    grid.classList.toggle('many', usage.length > 16);
    var totals = usage.map(function (u, i) {
      var user = Math.max(0, Math.min(100, Number(u[0]) || 0));
      var system = Math.max(0, Math.min(100 - user, (Number(u[1]) || 0) + (Number(u[2]) || 0)));
      var bar = grid.children[i].firstChild;
      var total = Math.round(user + system);
      var label = 'Processor ' + (i + 1) + ': ' + total + '%';
      if (bar.title !== label) {
        bar.title = label;
        bar.setAttribute('role', 'img');
        bar.setAttribute('aria-label', label);
        bar.dataset.total = String(total);
      }
      // Drawn to the whole percent, under a third of a pixel of the bar: a processor whose
      // share moves by less is not painted again.
      var drawnSystem = Math.round(system) + '%';
      Vardle.setStyle(bar.children[0], 'height', drawnSystem);
      Vardle.setStyle(bar.children[1], 'height', Math.round(user) + '%');
      Vardle.setStyle(bar.children[1], 'bottom', drawnSystem);
      return user + system;
    });
    return totals;
  }

  // The core's uptime in seconds, asked again only when the minute shown may have changed:
  // within two seconds of its end by the page's clock, past it, or with the clock moved back.
  function uptimeSeconds(c) {
    var now = Date.now();
    var guess = uptime && uptime.seconds + (now - uptime.at) / 1000;
    if (!uptime || guess < uptime.seconds || guess % 60 >= 58 ||
        Math.floor(guess / 60) !== Math.floor(uptime.seconds / 60)) {
      uptime = {seconds: Number(c.getUptimeSeconds()) || 0, at: now};
    }
    return uptime.seconds;
  }

  // The list comes when the tool is done: drawn with the page's next second, but at once when
  // the user asked for it. Only the latest list is drawn: one still waiting for its second when
  // a newer one comes (the other sort's, after a click) is not drawn over it.
  var clicked = false;
  var latest = null;
  Vardle.on('processes', function (list) {
    latest = list;
    if (clicked) {
      clicked = false;
      showProcesses(list);
    } else {
      Vardle.clock.atNextSecond(function () {
        if (latest === list) showProcesses(list);
      });
    }
  });

  Vardle.register({
    id: 'processor',
    title: 'Processor',
    interval: 1000,
    available: function (c) {
      return Vardle.has(c, 'getProcessorCount') && Vardle.has(c, 'updateProcessor_');
    },
    build: function (section) {
      var top = Vardle.el('div', 'headline');
      f.mean = Vardle.el('span', 'big', 'processor-mean');
      top.appendChild(f.mean);
      var split = Vardle.el('span', 'dim split');
      f.user = Vardle.el('span', 'user', 'processor-user');
      f.system = Vardle.el('span', 'system', 'processor-system');
      split.appendChild(document.createTextNode('user '));
      split.appendChild(f.user);
      split.appendChild(document.createTextNode(' · system '));
      split.appendChild(f.system);
      top.appendChild(split);
      section.appendChild(top);

      var units = Vardle.el('div', 'units');
      ['a', 'b'].forEach(function (u) {
        var unit = Vardle.el('div', 'unit unit-' + u);
        f['image' + u] = Vardle.el('img', 'bars', 'processor-image-' + u);
        f['image' + u].alt = '';
        var text = Vardle.el('span', 'fact');
        f['unit' + u] = Vardle.el('span', 'value', 'processor-unit-' + u);
        f['unitLabel' + u] = Vardle.el('span', 'dim', 'processor-unit-' + u + '-label');
        text.appendChild(f['unit' + u]);
        text.appendChild(f['unitLabel' + u]);
        unit.appendChild(f['image' + u]);
        unit.appendChild(text);
        units.appendChild(unit);
      });
      section.appendChild(units);

      var facts = Vardle.el('div', 'facts');
      f.load = cell(facts, 'fact', 'processor-load', 'load');
      f.clock = cell(facts, 'fact', 'processor-clock', 'clock');
      f.uptime = cell(facts, 'fact', 'processor-uptime', 'up');
      section.appendChild(facts);

      f.all = Vardle.el('div', 'allcpus', 'processor-all');
      section.appendChild(f.all);
      Vardle.history.panel('processor', section, {
        title: 'Processor',
        label: function (key) {
          return key === 'total' ? 'all processors' : 'processor ' + key.slice(4);
        },
        format: function (v) {
          return Math.round(v) + '%';
        },
        small: function (key) {
          return key === 'total';
        },
        range: [0, 100]
      });

      var head = Vardle.el('div', 'sub-head');
      var heading = Vardle.el('h3', 'sub');
      heading.id = 'busiest-title';
      heading.textContent = 'Busiest';
      head.appendChild(heading);
      var sorts = Vardle.el('div', 'sorts');
      sorts.setAttribute('role', 'group');
      sorts.setAttribute('aria-label', 'Sort the busiest processes by');
      [['r', 'Processor'], ['m', 'Memory']].forEach(function (s) {
        var b = Vardle.el('button', 'switch', 'process-sort-' + s[0]);
        b.type = 'button';
        b.textContent = s[1];
        b.setAttribute('aria-pressed', s[0] === sort ? 'true' : 'false');
        b.classList.toggle('on', s[0] === sort);
        b.addEventListener('click', function () {
          sort = s[0];
          sorts.querySelectorAll('button').forEach(function (o) {
            var on = o === b;
            o.setAttribute('aria-pressed', on ? 'true' : 'false');
            o.classList.toggle('on', on);
          });
          clicked = true;
          askForList(true);
        });
        sorts.appendChild(b);
      });
      head.appendChild(sorts);
      section.appendChild(head);
      f.processes = Vardle.el('ol', 'processes', 'processor-processes');
      f.processes.setAttribute('aria-labelledby', 'busiest-title');
      section.appendChild(f.processes);
      if (window.IntersectionObserver) {
        new IntersectionObserver(function (entries) {
          listSeen = entries[entries.length - 1].isIntersecting;
          if (listSeen) askForList(false);
        }).observe(section);
      } else {
        listSeen = true;
      }
    },
    refresh: function (c) {
      if (!unitCount) {
        unitCount = Number(c.getProcessorCount()) || 0;
        f.imageb.parentNode.hidden = unitCount !== 2;
      }
      var r = c.updateProcessor_(0);
      var usage = Vardle.has(c, 'getAllProcessorsUsage') ? c.getAllProcessorsUsage() : null;
      var totals = Array.isArray(usage) ? showAll(usage) : [];
      var figures = {};
      if (Array.isArray(r) && r.length >= 11) {
        // The panel's mean covers its two units, processors 0 and 1 on a bigger machine: there
        // the headline is the mean of every processor.
        var mean = totals.length > 2
          ? totals.reduce(function (a, b) { return a + b; }, 0) / totals.length
          : Vardle.number(r[0]);
        Vardle.setText(f.mean, Math.round(mean) + '%');
        figures.total = mean;
        Vardle.setText(f.unita, r[1]);
        Vardle.setText(f.unitb, r[2]);
        var one = totals.length <= 2;
        Vardle.setText(f.unitLabela, unitCount === 2 ? (one ? 'processor 1' : 'unit A') : 'processor');
        Vardle.setText(f.unitLabelb, one ? 'processor 2' : 'unit B');
        Vardle.setText(f.user, r[3]);
        Vardle.setText(f.system, r[4]);
        if (f.imagea.getAttribute('src') !== r[5]) f.imagea.setAttribute('src', r[5]);
        if (unitCount === 2 && f.imageb.getAttribute('src') !== r[6]) {
          f.imageb.setAttribute('src', r[6]);
        }
        Vardle.setText(f.load, r[7]);
        if (Vardle.has(c, 'getUptimeSeconds')) {
          Vardle.setText(f.uptime, Vardle.uptime(uptimeSeconds(c)));
        } else {
          Vardle.setText(f.uptime, r[9]);
        }
        if (!f.uptime.title) f.uptime.title = 'days, hours and minutes';
        Vardle.setText(f.clock, r[10]);
      }
      totals.forEach(function (t, i) {
        figures['cpu.' + (i < 9 ? '0' : '') + (i + 1)] = t;
      });
      Vardle.history.add('processor', figures);
      askForList(false);
    }
  });
})();
