// Processor: the total and the two units' bars of the panel, the load average, uptime and
// clock, every processor's share on many-processor machines, and the busiest processes.
(function () {
  'use strict';
  var LIST_EVERY = 3;  // ask for the process list at every third refresh
  var SHOWN = 5;       // busiest processes shown
  var f = {};
  var unitCount = 0;
  var refreshes = 0;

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

  function showProcesses(list) {
    if (!Array.isArray(list)) return;
    var body = f.processes;
    while (body.firstChild) body.removeChild(body.firstChild);
    list.slice(0, SHOWN).forEach(function (entry) {
      if (!Array.isArray(entry)) return;
      var row = Vardle.el('li', 'process', 'process');
      var name = Vardle.el('span', 'pname', 'process-name');
      var cpu = Vardle.el('span', 'pcpu', 'process-cpu');
      Vardle.setText(name, entry[0]);
      name.title = 'pid ' + entry[2];
      // The application's icon where the process is one.
      var icon = Vardle.el('img', 'picon', 'process-icon');
      icon.alt = '';
      var core = window.vardleCore;
      var src = Vardle.has(core, 'pathToAppIconForPID_')
        ? Vardle.homeImage(core.pathToAppIconForPID_(entry[2])) : '';
      icon.hidden = !src;
      if (src) icon.src = src;
      icon.addEventListener('error', function () {
        icon.hidden = true;
      });
      row.appendChild(icon);
      // The share comes as a 32-bit float (98.1 arrives as 98.0999984741211): one decimal.
      var share = Number(entry[1]);
      Vardle.setText(cpu, (isFinite(share) ? Math.round(share * 10) / 10 : '?') + '%');
      row.appendChild(name);
      row.appendChild(cpu);
      body.appendChild(row);
    });
  }

  function showAll(usage) {
    if (!Array.isArray(usage)) return;
    var grid = f.all;
    while (grid.children.length < usage.length) {
      var bar = Vardle.el('div', 'cpu', 'cpu');
      bar.appendChild(Vardle.el('div', 'cpu-system'));
      bar.appendChild(Vardle.el('div', 'cpu-user'));
      grid.appendChild(bar);
    }
    while (grid.children.length > usage.length) grid.removeChild(grid.lastChild);
    grid.classList.toggle('many', usage.length > 16);
    usage.forEach(function (u, i) {
      var user = Math.max(0, Math.min(100, Number(u[0]) || 0));
      var system = Math.max(0, Math.min(100 - user, (Number(u[1]) || 0) + (Number(u[2]) || 0)));
      var bar = grid.children[i];
      bar.title = 'processor ' + (i + 1) + ': ' + Math.round(user + system) + '%';
      bar.dataset.total = Math.round(user + system);
      bar.children[0].style.height = system + '%';
      bar.children[1].style.height = user + '%';
      bar.children[1].style.bottom = system + '%';
    });
  }

  Vardle.on('processes', showProcesses);

  Vardle.register({
    id: 'processor',
    title: 'Processor',
    interval: 1000,
    available: function (core) {
      return Vardle.has(core, 'getProcessorCount') && Vardle.has(core, 'updateProcessor_');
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
        f['unit' + u] = Vardle.el('span', 'value', 'processor-unit-' + u);
        unit.appendChild(f['image' + u]);
        unit.appendChild(f['unit' + u]);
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

      var heading = Vardle.el('h3', 'sub');
      heading.textContent = 'Busiest';
      section.appendChild(heading);
      f.processes = Vardle.el('ol', 'processes', 'processor-processes');
      section.appendChild(f.processes);
    },
    refresh: function (core) {
      if (!unitCount) {
        unitCount = Number(core.getProcessorCount()) || 0;
        f.imageb.parentNode.hidden = unitCount !== 2;
      }
      var r = core.updateProcessor_(0);
      if (Array.isArray(r) && r.length >= 11) {
        Vardle.setText(f.mean, r[0]);
        Vardle.setText(f.unita, r[1]);
        Vardle.setText(f.unitb, r[2]);
        Vardle.setText(f.user, r[3]);
        Vardle.setText(f.system, r[4]);
        if (f.imagea.getAttribute('src') !== r[5]) f.imagea.setAttribute('src', r[5]);
        if (unitCount === 2 && f.imageb.getAttribute('src') !== r[6]) {
          f.imageb.setAttribute('src', r[6]);
        }
        Vardle.setText(f.load, r[7]);
        Vardle.setText(f.uptime, r[9]);
        f.uptime.title = r[8];
        Vardle.setText(f.clock, r[10]);
      }
      if (Vardle.has(core, 'getAllProcessorsUsage')) showAll(core.getAllProcessorsUsage());
      if (refreshes++ % LIST_EVERY === 0 && Vardle.has(core, 'askForProcessesListWithSort_')) {
        core.askForProcessesListWithSort_('r');
      }
    }
  });
})();
