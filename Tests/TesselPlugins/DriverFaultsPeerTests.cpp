/*
 * Checks the function driver from outside, with Python as an independent writer and reader of its
 * files. The C++ side starts one script, passing it the driver's path and a temporary folder; the
 * script writes property lists there, runs the driver once per case and asserts on the exit code,
 * the printed lines and the output file. One failed assertion ends the script with an error, which
 * fails the test.
 */
#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using namespace TesselTest;

namespace {

/// Python writes the inputs with plistlib, runs the function driver on them and reads its outputs.
const char *const peer = R"(
import base64, math, plistlib, struct, subprocess, sys
fn, folder = sys.argv[1], sys.argv[2]

def write(name, value):
    path = folder + '/' + name
    with open(path, 'wb') as f:
        plistlib.dump(value, f)
    return path

def run(name, inputs, params=(), expect_ok=True):
    out = folder + '/out.xml'
    args = [fn, name]
    for p in params:
        args += ['--param', p]
    for purpose, path in inputs:
        args += ['--in', purpose + '=' + path]
    args += ['--out', out]
    done = subprocess.run(args, capture_output=True, text=True)
    if expect_ok:
        assert done.returncode == 0, (name, done.stdout, done.stderr)
        return plistlib.load(open(out, 'rb')), done.stdout
    assert done.returncode != 0, (name, done.stdout)
    return None, done.stdout

def event(start, duration, **values):
    return dict(type='TesselObject', name='e', start=float(start), duration=float(duration), **values)

# Gate keeps one side of the threshold, never the threshold itself.
line = write('line.xml', dict(type='TesselObject', name='line', start=0.0, duration=3.0,
    subObjects=[event(0, 1, volume=-60.0), event(1, 1, volume=-59.0), event(2, 1, volume=-61.0)]))
for params, want in [((), [-59.0]), (('inverted=1',), [-61.0])]:
    seq, _ = run('Gate', [('source', line)], ('threshold=-60',) + params)
    assert [c['volume'] for c in seq['subObjects']] == want, (params, seq['subObjects'])

# Envelopes held as a list act as those held as samples.
levels = [0.1, 0.5, 0.25, 1.0, 0.125, 0.5, 0.0625]
common = dict(type='Envelope', name='e', sampleRate=100.0, samplesPerWindow=1, duration=0.07)
as_list = write('list.xml', dict(common, envelope=levels))
as_samples = write('samples.xml', dict(common,
    sampleDataBase64=base64.b64encode(struct.pack('<%df' % len(levels), *levels)).decode()))
target = write('target.xml', dict(type='TesselObject', name='t', start=0.0, duration=0.05,
    subObjects=[event(0, 0.01, volume=-3.0), event(0.02, 0.03, volume=-3.0)]))
results = {}
for form, path in [('list', as_list), ('samples', as_samples)]:
    seq, said = run('Env2Seq', [('source', path)], ('windowSize=25', 'detectionPercentage=150'))
    applied, applied_said = run('ApplyEnvelope', [('target', target), ('envelope', path)], ('windowDuration=0.025',))
    results[form] = ([(c['start'], c['volume']) for c in seq['subObjects']], said,
                     [c['volume'] for c in applied['subObjects']], applied['name'], applied_said)
assert results['list'] == results['samples'], results
starts, said, volumes, name, applied_said = results['list']
assert starts == [(0.02, 0.0)], starts
assert 'used 20 ms' in said and 'used 20 ms' in applied_said, (said, applied_said)
assert abs(volumes[0] - 20 * math.log10(0.5)) < 1e-6 and volumes[1] == 0.0, volumes
assert name == 't_ApplyEnv', name

# Huge but finite fields whose sums are infinite refuse the file.
def text_file(name, text):
    path = folder + '/' + name
    open(path, 'w').write(text)
    return write(name + '.xml', dict(type='DataFile', name=name, filePath=path))
coll = text_file('c.txt', '1, 440 1e308;\n2, 550 1e308;\n')
_, said = run('Coll2Seq', [('source', coll)], ('columns=1=frequency, 2=duration', 'succession=1'), expect_ok=False)
assert 'line 2 of "c.txt" places an event at 1e+308 s lasting 1e+308 s' in said, said
praat = text_file('f.txt', 'File type = "ooTextFile"\nObject class = "Formant 2"\n\nxmin = 0 \nxmax = 1 \nnx = 1 \n'
    'dx = 1e308 \nx1 = 1e308 \nmaxnFormants = 1 \nframes []: \n    frames [1]:\n        intensity = 0.1 \n'
    '        nFormants = 1 \n        formant []: \n            formant [1]:\n                frequency = 500 \n'
    '                bandwidth = 50 \n')
_, said = run('Freq2Seq', [('source', praat)], expect_ok=False)
assert 'is damaged at line 11: frame 1 starts at 1e+308 s' in said, said
print('ok')
)";

// Three groups of cases run in order. Gate at -60 drops the event at exactly -60 both normally and
// inverted. Env2Seq and ApplyEnvelope must give the same results for an envelope stored as a list
// and as packed floats; a request for 25 ms becomes 20 ms windows with peaks 0.5, 1, 0.5 and
// 0.0625, so the one onset is at 0.02 s. Last, a start and a duration of 1e308 are both finite,
// but their sum overflows a double, and the file must be refused.
TEST(TesselPluginsPeers, GateEnvelopeFormsAndHugeTextFieldsThroughTheDriver)
{
    // The inputs and out.xml share this folder. A successful run is loaded before the next one
    // overwrites out.xml.
    TemporaryFolder folder;
    const ProgramResult result
        = runPython(QString::fromUtf8(peer), {QStringLiteral(TESSEL_FN_PATH), folder.path()}, {}, 120000);
    ASSERT_TRUE(result.succeeded()) << result.describe();
    // The script prints ok as its last statement, so this shows that it got through its cases and
    // printed nothing else.
    EXPECT_EQ(result.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
