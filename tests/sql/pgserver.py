"""A PostgreSQL server of the test's own, with the brisalo extension installed
where only it looks.

The server finds extensions in the share folder beside its own program, so
the program is copied into a private tree under a temporary folder: its share
and library folders hold links to the system's files and copies of the
extension's. The cluster is made there by initdb and served on a socket in a
private folder, without TCP. The server refuses to run as root, so under root
the folder goes to an unprivileged user (nobody) that runs it. The server is
stopped, and the folder removed, when the block ends, also on a failure.
"""

import contextlib
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time


def _pg_config(pg_config, what):
    return subprocess.run([pg_config, f"--{what}"], stdout=subprocess.PIPE, check=True,
                          text=True).stdout.strip()


def _linked_copy(source, target, own=()):
    """`target` as a folder of links to the entries of `source`, but `own`, copied."""
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(source):
        if os.path.basename(name) not in [os.path.basename(o) for o in own]:
            os.symlink(os.path.join(source, name), os.path.join(target, name))
    for path in own:
        shutil.copy(path, os.path.join(target, os.path.basename(path)))


class Server:
    def __init__(self, bindir, root, socket, port, user):
        self.bindir, self.root, self.socket, self.port, self.user = bindir, root, socket, port, user

    def psql(self, sql, database="postgres", user=None, encoding=None, input=None, check=True):
        """Runs `sql` through psql; gives (return code, standard output, standard error) bytes."""
        env = dict(os.environ, PGHOST=self.socket, PGPORT=str(self.port),
                   PGUSER=user or self.user, PGDATABASE=database, PSQLRC="/dev/null")
        if encoding:
            env["PGCLIENTENCODING"] = encoding
        done = subprocess.run([os.path.join(self.bindir, "psql"), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", sql],
                              env=env, input=input, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=None if input is not None
                              else subprocess.DEVNULL)
        if check and done.returncode != 0:
            raise AssertionError(f"psql failed on {sql[:200]!r}: {done.stderr.decode()}")
        return done.returncode, done.stdout, done.stderr


@contextlib.contextmanager
def server(pg_config, module, extension_dir, settings=()):
    bindir = _pg_config(pg_config, "bindir")
    sharedir = _pg_config(pg_config, "sharedir")
    pkglibdir = _pg_config(pg_config, "pkglibdir")
    # Under root, in a folder the server's user can pass through.
    parent = tempfile.gettempdir()
    if os.geteuid() == 0 and os.stat(parent).st_mode & 0o001 == 0:
        parent = "/tmp"
    root = tempfile.mkdtemp(prefix="brisalo-pg-", dir=parent)
    process = None
    run_as = []
    try:
        tree = os.path.join(root, "tree")
        os.makedirs(tree + bindir)
        shutil.copy(os.path.join(bindir, "postgres"), tree + bindir)
        extension = [os.path.join(extension_dir, name) for name in os.listdir(extension_dir)]
        os.makedirs(tree + sharedir)
        for name in os.listdir(sharedir):
            if name != "extension":
                os.symlink(os.path.join(sharedir, name), os.path.join(tree + sharedir, name))
        _linked_copy(os.path.join(sharedir, "extension"), os.path.join(tree + sharedir, "extension"),
                     extension)
        _linked_copy(pkglibdir, tree + pkglibdir, [module])
        data, socket = os.path.join(root, "data"), os.path.join(root, "socket")
        os.makedirs(socket)
        env = dict(os.environ, HOME=root, LC_ALL="C")
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            for folder, _, files in os.walk(root):
                os.lchown(folder, user.pw_uid, user.pw_gid)
                for name in files:
                    os.lchown(os.path.join(folder, name), user.pw_uid, user.pw_gid)
            os.chmod(root, 0o755)
            run_as = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                      "--clear-groups", "--"]
        subprocess.run(run_as + [os.path.join(bindir, "initdb"), "-D", data, "-U", "brisalo",
                                 "--auth=trust", "-E", "UTF8", "--locale=C", "--no-sync"],
                       env=env, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True,
                       cwd=root)
        port = 5400 + os.getpid() % 500
        options = ["-c", "listen_addresses=", "-c", f"unix_socket_directories={socket}",
                   "-c", f"port={port}", "-c", "fsync=off", "-c", "max_worker_processes=8",
                   "-c", "max_parallel_workers=8"]
        for setting in settings:
            options += ["-c", setting]
        log = open(os.path.join(root, "server.log"), "wb")
        process = subprocess.Popen(run_as + [tree + bindir + "/postgres", "-D", data] + options,
                                   env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                   cwd=root)
        served = Server(bindir, root, socket, port, "brisalo")
        for _ in range(300):
            if process.poll() is not None:
                raise AssertionError("the server stopped: " + open(log.name).read())
            if served.psql("SELECT 1", check=False)[0] == 0:
                break
            time.sleep(0.1)
        else:
            raise AssertionError("the server did not start: " + open(log.name).read())
        yield served
    finally:
        if process is not None and process.poll() is None:
            process.send_signal(signal.SIGINT)  # fast shutdown
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(root, ignore_errors=True)
