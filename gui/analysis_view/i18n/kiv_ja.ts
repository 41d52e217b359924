<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
    <context>
        <name>QObject</name>
        <message>
            <source>cannot write %1: %2</source>
            <translation>%1 に書き込めません: %2</translation>
        </message>
    </context>
    <context>
        <name>kiv::AnalysisWindow</name>
        <message>
            <source>&amp;New design…</source>
            <translation>新しい設計(&amp;N)…</translation>
        </message>
        <message>
            <source>Computing the traces…</source>
            <translation>トレースを計算しています…</translation>
        </message>
        <message>
            <source>Cancelling…</source>
            <translation>取り消しています…</translation>
        </message>
        <message>
            <source>The computation was cancelled; the traces are as they were.</source>
            <translation>計算を取り消しました。トレースは元のままです。</translation>
        </message>
        <message>
            <source>Picture size</source>
            <translation>画像のサイズ</translation>
        </message>
        <message>
            <source> px</source>
            <translation> px</translation>
        </message>
        <message>
            <source>Width:</source>
            <translation>幅:</translation>
        </message>
        <message>
            <source>Height:</source>
            <translation>高さ:</translation>
        </message>
        <message>
            <source>Pixel scale (PNG):</source>
            <translation>ピクセル倍率 (PNG):</translation>
        </message>
        <message>
            <source>Include the readout and the markers</source>
            <translation>読み取り値とマーカーを含める</translation>
        </message>
        <message>
            <source>Hide the messages</source>
            <translation>メッセージを隠す</translation>
        </message>
        <message>
            <source>Frequency response</source>
            <translation>周波数特性</translation>
        </message>
        <message>
            <source>Waveform</source>
            <translation>波形応答</translation>
        </message>
        <message>
            <source>Traces</source>
            <translation>トレース</translation>
        </message>
        <message>
            <source>Untick to hide a trace</source>
            <translation>チェックを外すとトレースを隠します</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>削除</translation>
        </message>
        <message>
            <source>Open…</source>
            <translation>開く…</translation>
        </message>
        <message>
            <source>Sweep</source>
            <translation>掃引</translation>
        </message>
        <message>
            <source>Logarithmic frequency axis</source>
            <translation>周波数軸を対数目盛に</translation>
        </message>
        <message>
            <source>Gain instead of attenuation</source>
            <translation>減衰量の代わりに利得を表示</translation>
        </message>
        <message>
            <source>Points:</source>
            <translation>点数:</translation>
        </message>
        <message>
            <source>Markers</source>
            <translation>マーカー</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>ファイル(&amp;F)</translation>
        </message>
        <message>
            <source>&amp;Open…</source>
            <translation>開く(&amp;O)…</translation>
        </message>
        <message>
            <source>Open &amp;recent</source>
            <translation>最近のファイル(&amp;R)</translation>
        </message>
        <message>
            <source>&amp;Reload all</source>
            <translation>すべて再読み込み(&amp;R)</translation>
        </message>
        <message>
            <source>&amp;Export picture…</source>
            <translation>画像を書き出す(&amp;E)…</translation>
        </message>
        <message>
            <source>Export &amp;CSV…</source>
            <translation>CSV を書き出す(&amp;C)…</translation>
        </message>
        <message>
            <source>Co&amp;py picture</source>
            <translation>画像をコピー(&amp;P)</translation>
        </message>
        <message>
            <source>&amp;Close</source>
            <translation>閉じる(&amp;C)</translation>
        </message>
        <message>
            <source>&amp;View</source>
            <translation>表示(&amp;V)</translation>
        </message>
        <message>
            <source>&amp;Fit</source>
            <translation>全体を表示(&amp;F)</translation>
        </message>
        <message>
            <source>&amp;Logarithmic frequency axis</source>
            <translation>周波数軸を対数目盛に(&amp;L)</translation>
        </message>
        <message>
            <source>Show &amp;gain</source>
            <translation>利得を表示(&amp;G)</translation>
        </message>
        <message>
            <source>Clear cursors &amp;A and B</source>
            <translation>カーソル A と B を消す(&amp;A)</translation>
        </message>
        <message>
            <source>%1: still showing the last version that could be read</source>
            <translation>%1: 最後に読めた内容を表示したままです</translation>
        </message>
        <message>
            <source>Kiv analysis</source>
            <translation>Kiv 解析ビュー</translation>
        </message>
        <message>
            <source>%1 — Kiv analysis</source>
            <translation>%1 — Kiv 解析ビュー</translation>
        </message>
        <message>
            <source>%1: the file is gone; the trace stays as it was</source>
            <translation>%1: ファイルがありません。トレースはそのまま残します</translation>
        </message>
        <message>
            <source>Open circuit files</source>
            <translation>回路ファイルを開く</translation>
        </message>
        <message>
            <source>Circuit files (*.kiv *.txt);;All files (*)</source>
            <translation>回路ファイル (*.kiv *.txt);;すべてのファイル (*)</translation>
        </message>
        <message>
            <source>%1: the picture must end in .png, .svg or .pdf</source>
            <translation>%1: 画像のファイル名は .png、.svg、.pdf のいずれかで終わる必要があります</translation>
        </message>
        <message>
            <source>%1 is an open circuit file; choose another name</source>
            <translation>%1 は開いている回路ファイルです。別の名前を選んでください</translation>
        </message>
        <message>
            <source>Export picture</source>
            <translation>画像を書き出す</translation>
        </message>
        <message>
            <source>PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)</source>
            <translation>PNG 画像 (*.png);;SVG 図 (*.svg);;PDF 文書 (*.pdf)</translation>
        </message>
        <message>
            <source>Export CSV</source>
            <translation>CSV を書き出す</translation>
        </message>
        <message>
            <source>CSV (*.csv)</source>
            <translation>CSV (*.csv)</translation>
        </message>
        <message>
            <source>Cursors</source>
            <translation>カーソル</translation>
        </message>
        <message>
            <source>e.g. 2 MHz</source>
            <translation>例: 2 MHz</translation>
        </message>
        <message>
            <source>A frequency such as 2M, 2meg, 2 MHz, 150k or 2e6 (M and meg are mega); empty removes the cursor. Enter returns to the plot.</source>
            <translation>2M、2meg、2 MHz、150k、2e6 のような周波数 (M と meg はメガ)。空にするとカーソルを消します。Enter でグラフに戻ります。</translation>
        </message>
        <message>
            <source>Cursor A</source>
            <translation>カーソル A</translation>
        </message>
        <message>
            <source>Cursor B</source>
            <translation>カーソル B</translation>
        </message>
        <message>
            <source>%1: '%2': a lower-case m would mean milli, which makes no sense for a frequency; write M or meg for mega</source>
            <translation>%1: '%2': 小文字の m はミリを意味し、周波数には使えません。メガは M か meg と書いてください</translation>
        </message>
        <message>
            <source>%1: '%2': a frequency must be above zero</source>
            <translation>%1: '%2': 周波数は 0 より大きくなければなりません</translation>
        </message>
        <message>
            <source>%1: '%2' is out of range for a frequency</source>
            <translation>%1: '%2' は周波数として範囲外です</translation>
        </message>
        <message>
            <source>%1: '%2' is not a frequency: write a number such as 2e6, optionally with an SI prefix and Hz (2M, 2meg, 2 MHz, 150k)</source>
            <translation>%1: '%2' は周波数ではありません。2e6 のような数を、必要なら SI 接頭辞と Hz を付けて入力してください (2M、2meg、2 MHz、150k)</translation>
        </message>
        <message>
            <source>A:</source>
            <translation>A:</translation>
        </message>
        <message>
            <source>B:</source>
            <translation>B:</translation>
        </message>
        <message>
            <source>&amp;Analysis</source>
            <translation>解析(&amp;A)</translation>
        </message>
        <message>
            <source>&amp;Tolerance…</source>
            <translation>許容差(&amp;T)…</translation>
        </message>
        <message>
            <source>A computation is running.</source>
            <translation>計算中です。</translation>
        </message>
        <message>
            <source>%1: %2</source>
            <translation>%1: %2</translation>
        </message>
        <message>
            <source>Open a file first: there is no visible trace.</source>
            <translation>先にファイルを開いてください。表示中のトレースがありません。</translation>
        </message>
        <message>
            <source>Running the boards…</source>
            <translation>ボードを計算しています…</translation>
        </message>
        <message>
            <source>%1: envelope of %2 runs</source>
            <translation>%1: %2 回の試行の包絡線</translation>
        </message>
        <message>
            <source>%1: %2; yield %3 % (95 % interval %4–%5 %)</source>
            <translation>%1: %2、歩留まり %3 % (95 % 区間 %4–%5 %)</translation>
        </message>
        <message>
            <source>Not enough memory for %1 runs of %2 points; the traces are as they were.</source>
            <translation>%2 点の %1 回の試行に必要なメモリが足りません。トレースは元のままです。</translation>
        </message>
        <message>
            <source>pass</source>
            <translation>合格</translation>
        </message>
        <message>
            <source>fail</source>
            <translation>不合格</translation>
        </message>
        <message>
            <source>Tuning</source>
            <translation>調整</translation>
        </message>
        <message>
            <source>&amp;Tuning</source>
            <translation>調整(&amp;T)</translation>
        </message>
    </context>
    <context>
        <name>kiv::AnalysisTrace</name>
        <message>
            <source>the file has no waveform samples</source>
            <translation>波形データが有りません</translation>
        </message>
        <message>
            <source>the file sets no sampling_period</source>
            <translation>サンプル周期 (sampling_period) が有りません</translation>
        </message>
        <message>
            <source>the number of waveform samples is odd; make it even</source>
            <translation>波形データが奇数個です、偶数にしてください</translation>
        </message>
    </context>
    <context>
        <name>kiv::FrequencyTab</name>
        <message>
            <source>Frequency (Hz)</source>
            <translation>周波数 (Hz)</translation>
        </message>
        <message>
            <source>Gain (dB)</source>
            <translation>利得 (dB)</translation>
        </message>
        <message>
            <source>Attenuation (dB)</source>
            <translation>減衰量 (dB)</translation>
        </message>
        <message>
            <source>Phase of Vout/V1 (°)</source>
            <translation>Vout/V1 の位相 (°)</translation>
        </message>
        <message>
            <source>Phase of A = V1/Vout (°)</source>
            <translation>A = V1/Vout の位相 (°)</translation>
        </message>
        <message>
            <source>Group delay (s)</source>
            <translation>群遅延 (s)</translation>
        </message>
        <message>
            <source>−3 dB at %1</source>
            <translation>−3 dB: %1</translation>
        </message>
        <message>
            <source>+3 dB at %1</source>
            <translation>+3 dB: %1</translation>
        </message>
        <message>
            <source>▲▼ curves continue above and below — Home fits</source>
            <translation>▲▼ 曲線が上下にはみ出しています — Home で全体表示</translation>
        </message>
        <message>
            <source>▲ curves continue above — Home fits</source>
            <translation>▲ 曲線が上にはみ出しています — Home で全体表示</translation>
        </message>
        <message>
            <source>▼ curves continue below — Home fits</source>
            <translation>▼ 曲線が下にはみ出しています — Home で全体表示</translation>
        </message>
        <message>
            <source>%1: minimum %2 at %3; +3 dB edges: %4</source>
            <translation>%1: 最小 %2 (%3)、+3 dB 点: %4</translation>
        </message>
        <message>
            <source>%1: maximum %2 at %3; −3 dB edges: %4</source>
            <translation>%1: 最大 %2 (%3)、−3 dB 点: %4</translation>
        </message>
        <message>
            <source>%1 (stale: the new entry was refused)</source>
            <translation>%1 (古い値: 新しい入力は受け付けられませんでした)</translation>
        </message>
        <message>
            <source>%1: no values from %2 to %3 (%4)</source>
            <translation>%1: %2 から %3 まで値がありません (%4)</translation>
        </message>
        <message>
            <source>%1: no value at %2 (%3)</source>
            <translation>%1: %2 で値がありません (%3)</translation>
        </message>
        <message>
            <source>at %1 %2; at %3 %4</source>
            <translation>%1 では%2、%3 では%4</translation>
        </message>
        <message>
            <source>the frequency is not a finite number: see f_min and f_max</source>
            <translation>周波数が有限の数ではありません: f_min と f_max を確認してください</translation>
        </message>
        <message>
            <source>output_node names no row of the equations</source>
            <translation>output_node が方程式のどの行も指していません</translation>
        </message>
        <message>
            <source>an element's admittance is infinite or not a number: a value of 0, inf or nan</source>
            <translation>素子のアドミタンスが無限大か数ではありません: 値が 0、inf または nan です</translation>
        </message>
        <message>
            <source>gain_hosei is not a finite number</source>
            <translation>gain_hosei が有限の数ではありません</translation>
        </message>
        <message>
            <source>numbers in the elimination leave the range of a double</source>
            <translation>消去の途中の数が倍精度の範囲を超えています</translation>
        </message>
        <message>
            <source>overflow: |A| is beyond the largest number, about 6154 dB</source>
            <translation>オーバーフロー: |A| が表せる最大の数 (約 6154 dB) を超えています</translation>
        </message>
        <message>
            <source>underflow: |A| is below the smallest number</source>
            <translation>アンダーフロー: |A| が表せる最小の数を下回っています</translation>
        </message>
        <message>
            <source>the nodal equations are singular</source>
            <translation>節点方程式が特異です</translation>
        </message>
        <message>
            <source>the cause could not be found</source>
            <translation>原因を特定できませんでした</translation>
        </message>
        <message>
            <source>%1 curves continue beyond Y_max — Ctrl+wheel zooms out</source>
            <translation>%1 曲線が Y_max を超えて続いています — Ctrl+ホイールで縮小</translation>
        </message>
        <message>
            <source>none in the sweep</source>
            <translation>掃引範囲になし</translation>
        </message>
        <message>
            <source> (the list may be incomplete)</source>
            <translation>（一覧は不完全な可能性があります）</translation>
        </message>
        <message>
            <source>Gain</source>
            <translation>利得</translation>
        </message>
        <message>
            <source>Attenuation</source>
            <translation>減衰量</translation>
        </message>
        <message>
            <source>Trace</source>
            <translation>トレース</translation>
        </message>
        <message>
            <source>Cursor</source>
            <translation>カーソル</translation>
        </message>
        <message>
            <source>Frequency</source>
            <translation>周波数</translation>
        </message>
        <message>
            <source>Phase</source>
            <translation>位相</translation>
        </message>
        <message>
            <source>Group delay</source>
            <translation>群遅延</translation>
        </message>
        <message>
            <source>mouse</source>
            <translation>マウス</translation>
        </message>
        <message>
            <source>mouse, nearest sweep point</source>
            <translation>マウス（最寄りの掃引点）</translation>
        </message>
        <message>
            <source>Move the mouse over the plots to read values; click sets cursor A, Shift+click cursor B. Drag pans, Ctrl+drag zooms to a rectangle, the wheel zooms (Ctrl+wheel: the value axis), double-click or Home fits.</source>
            <translation>グラフ上でマウスを動かすと値を読めます。クリックでカーソル A、Shift+クリックでカーソル B。ドラッグで移動、Ctrl+ドラッグで範囲を拡大、ホイールで拡大縮小 (Ctrl+ホイール: 縦軸)、ダブルクリックか Home で全体表示。</translation>
        </message>
    </context>
    <context>
        <name>kiv::SummaryPanel</name>
        <message>
            <source>  pass band up to %1</source>
            <translation>  通過域 %1 まで</translation>
        </message>
        <message>
            <source>  pass band from %1</source>
            <translation>  通過域 %1 から</translation>
        </message>
        <message>
            <source>Summary</source>
            <translation>概要</translation>
        </message>
        <message>
            <source>  no finite attenuation in the sweep</source>
            <translation>  掃引範囲に有限の減衰量がありません</translation>
        </message>
        <message>
            <source>  pass band %1 to %2</source>
            <translation>  通過域 %1 ～ %2</translation>
        </message>
        <message>
            <source>  centre %1, bandwidth %2, Q %3</source>
            <translation>  中心 %1、帯域幅 %2、Q %3</translation>
        </message>
        <message>
            <source>  ripple %1</source>
            <translation>  リップル %1</translation>
        </message>
        <message>
            <source>  minimum attenuation %1 at %2</source>
            <translation>  最小減衰量 %1（%2）</translation>
        </message>
        <message>
            <source>  group delay peak %1 at %2</source>
            <translation>  群遅延の最大 %1（%2）</translation>
        </message>
        <message>
            <source>  the list of band edges may be incomplete</source>
            <translation>  帯域端の一覧は不完全な可能性があります</translation>
        </message>
        <message>
            <source>The pass band lies between the crossings of the minimum attenuation + 3 dB; kiv freq FILE --summary prints the same</source>
            <translation>通過域は最小減衰量 + 3 dB を横切る点の間です。kiv freq FILE --summary も同じ値を出力します</translation>
        </message>
    </context>
    <context>
        <name>kiv::WaveformTab</name>
        <message>
            <source>The response is periodic: the record is treated as one period of a repeating signal, so its end wraps into its start (a step at the end shows up at the beginning of the output).</source>
            <translation>応答は周期的です: 波形データは繰り返す信号の 1 周期として扱われるため、終わりが始まりにつながります (終わりの段差は出力の始まりに現れます)。</translation>
        </message>
        <message>
            <source>Time (s)</source>
            <translation>時間 (s)</translation>
        </message>
        <message>
            <source>Input (V)</source>
            <translation>入力 (V)</translation>
        </message>
        <message>
            <source>Output (V)</source>
            <translation>出力 (V)</translation>
        </message>
        <message>
            <source>Trace</source>
            <translation>トレース</translation>
        </message>
        <message>
            <source>Time (nearest sample)</source>
            <translation>時間 (最寄りのサンプル)</translation>
        </message>
        <message>
            <source>Input</source>
            <translation>入力</translation>
        </message>
        <message>
            <source>Output</source>
            <translation>出力</translation>
        </message>
        <message>
            <source>Move the mouse over the plots to read the samples.</source>
            <translation>グラフ上でマウスを動かすとサンプルの値を読めます。</translation>
        </message>
    </context>
    <context>
        <name>kiv::DesignDialog</name>
        <message>
            <source>Standard (odd orders)</source>
            <translation>標準形 (奇数次)</translation>
        </message>
        <message>
            <source>b: highest zero at infinity</source>
            <translation>b: 最高の伝送零点を無限遠へ</translation>
        </message>
        <message>
            <source>c: also lowest reflection zero at DC</source>
            <translation>c: さらに最低の反射零点を直流へ</translation>
        </message>
        <message>
            <source>Elliptic form</source>
            <translation>連立チェビシェフの形</translation>
        </message>
        <message>
            <source> and %1 dB at the stop-band edge</source>
            <translation>、阻止域端で %1 dB</translation>
        </message>
        <message>
            <source>Attenuation (dB)</source>
            <translation>減衰量 (dB)</translation>
        </message>
        <message>
            <source>Band-pass</source>
            <translation>帯域通過</translation>
        </message>
        <message>
            <source>Band-stop</source>
            <translation>帯域阻止</translation>
        </message>
        <message>
            <source>Bandwidth</source>
            <translation>帯域幅</translation>
        </message>
        <message>
            <source>Bessel (Thomson)</source>
            <translation>ベッセル (トムソン)</translation>
        </message>
        <message>
            <source>Butterworth</source>
            <translation>バターワース</translation>
        </message>
        <message>
            <source>Centre frequency</source>
            <translation>中心周波数</translation>
        </message>
        <message>
            <source>Chebyshev</source>
            <translation>チェビシェフ</translation>
        </message>
        <message>
            <source>Circuit files (*.kiv)</source>
            <translation>回路ファイル (*.kiv)</translation>
        </message>
        <message>
            <source>Cut-off frequency</source>
            <translation>遮断周波数</translation>
        </message>
        <message>
            <source>Elliptic (Cauer)</source>
            <translation>連立チェビシェフ (カウエル)</translation>
        </message>
        <message>
            <source>Exact values</source>
            <translation>計算値のまま</translation>
        </message>
        <message>
            <source>First element</source>
            <translation>最初の素子</translation>
        </message>
        <message>
            <source>Frequency (Hz)</source>
            <translation>周波数 (Hz)</translation>
        </message>
        <message>
            <source>High-pass</source>
            <translation>高域通過</translation>
        </message>
        <message>
            <source>Ideal</source>
            <translation>理想値</translation>
        </message>
        <message>
            <source>Least order for the stop band</source>
            <translation>阻止域を満たす最小次数</translation>
        </message>
        <message>
            <source>Least order</source>
            <translation>最小次数</translation>
        </message>
        <message>
            <source>Legendre (optimum L)</source>
            <translation>ルジャンドル (最適 L)</translation>
        </message>
        <message>
            <source>Load resistance RL (Ω)</source>
            <translation>負荷抵抗 RL (Ω)</translation>
        </message>
        <message>
            <source>Load resistance</source>
            <translation>負荷抵抗</translation>
        </message>
        <message>
            <source>Low-pass</source>
            <translation>低域通過</translation>
        </message>
        <message>
            <source>New design</source>
            <translation>新しい設計</translation>
        </message>
        <message>
            <source>Order %1</source>
            <translation>次数 %1</translation>
        </message>
        <message>
            <source>Order</source>
            <translation>次数</translation>
        </message>
        <message>
            <source>Part values</source>
            <translation>部品の値</translation>
        </message>
        <message>
            <source>Pass-band ripple</source>
            <translation>通過域リプル</translation>
        </message>
        <message>
            <source>Response</source>
            <translation>特性</translation>
        </message>
        <message>
            <source>Rounded to %1: the level changes by at most %2 dB in the pass band</source>
            <translation>%1 に丸めると、レベルの変化は通過域で最大 %2 dB</translation>
        </message>
        <message>
            <source>Rounded</source>
            <translation>丸めた値</translation>
        </message>
        <message>
            <source>Save as…</source>
            <translation>名前を付けて保存…</translation>
        </message>
        <message>
            <source>Save design</source>
            <translation>設計を保存</translation>
        </message>
        <message>
            <source>Series (fewest capacitors)</source>
            <translation>直列 (コンデンサ最少)</translation>
        </message>
        <message>
            <source>Shunt (fewest inductors)</source>
            <translation>並列 (コイル最少)</translation>
        </message>
        <message>
            <source>Source resistance Rs (Ω)</source>
            <translation>信号源抵抗 Rs (Ω)</translation>
        </message>
        <message>
            <source>Source resistance</source>
            <translation>信号源抵抗</translation>
        </message>
        <message>
            <source>Stop-band attenuation</source>
            <translation>阻止域減衰量</translation>
        </message>
        <message>
            <source>Stop-band edge</source>
            <translation>阻止域端</translation>
        </message>
        <message>
            <source>There is no design to save.</source>
            <translation>保存する設計がありません。</translation>
        </message>
        <message>
            <source>Type</source>
            <translation>種類</translation>
        </message>
        <message>
            <source>over %1</source>
            <translation>%1 を超える</translation>
        </message>
        <message>
            <source>%1: '%2' is not a value above zero. Write a number such as 1e6 or 150k; M and meg mean mega, and a lower-case m is not taken.</source>
            <translation>%1: '%2' は 0 より大きい値ではありません。1e6 や 150k のように書いてください。M と meg はメガです。小文字の m は使えません。</translation>
        </message>
    </context>
    <context>
        <name>kiv::MatchTab</name>
        <message>
            <source>Match</source>
            <translation>整合</translation>
        </message>
        <message>
            <source>Return loss</source>
            <translation>リターンロス</translation>
        </message>
        <message>
            <source>VSWR</source>
            <translation>VSWR</translation>
        </message>
        <message>
            <source>Input impedance |Zin| and angle</source>
            <translation>入力インピーダンス |Zin| と偏角</translation>
        </message>
        <message>
            <source>What the plot shows of the match at the input (S11)</source>
            <translation>入力側の整合 (S11) のうちグラフに表示する量</translation>
        </message>
        <message>
            <source>Smith chart of S11</source>
            <translation>S11 のスミスチャート</translation>
        </message>
        <message>
            <source>Show:</source>
            <translation>表示:</translation>
        </message>
        <message>
            <source>Angle of Zin (°)</source>
            <translation>Zin の偏角 (°)</translation>
        </message>
        <message>
            <source>Frequency (Hz)</source>
            <translation>周波数 (Hz)</translation>
        </message>
        <message>
            <source>not enough memory for its S-parameters</source>
            <translation>S パラメータを計算するメモリが足りません</translation>
        </message>
        <message>
            <source>Return loss (dB)</source>
            <translation>リターンロス (dB)</translation>
        </message>
        <message>
            <source>|Zin| (Ω)</source>
            <translation>|Zin| (Ω)</translation>
        </message>
        <message>
            <source>%1 has no two-port: %2</source>
            <translation>%1 は 2 ポート回路として扱えません: %2</translation>
        </message>
        <message>
            <source>mouse (nearest point)</source>
            <translation>マウス (最寄りの点)</translation>
        </message>
        <message>
            <source>Trace</source>
            <translation>トレース</translation>
        </message>
        <message>
            <source>Cursor</source>
            <translation>カーソル</translation>
        </message>
        <message>
            <source>Frequency</source>
            <translation>周波数</translation>
        </message>
        <message>
            <source>Zin</source>
            <translation>Zin</translation>
        </message>
        <message>
            <source>|Zin| ∠</source>
            <translation>|Zin| ∠</translation>
        </message>
    </context>
    <context>
        <name>kiv::ToleranceDialog</name>
        <message>
            <source>Tolerance</source>
            <translation>許容差</translation>
        </message>
        <message>
            <source>Per kind (R, L, C) or per element (C3: the third capacitor), with the % sign</source>
            <translation>種類ごと (R, L, C) または素子ごと (C3: 3 番目のコンデンサ) に、% 記号を付けて</translation>
        </message>
        <message>
            <source>Uniform within ±tol</source>
            <translation>±許容差内で一様</translation>
        </message>
        <message>
            <source>Normal, σ = tol/3, truncated at ±tol</source>
            <translation>正規分布、σ = 許容差/3、±許容差で打ち切り</translation>
        </message>
        <message>
            <source>F1:F2:MAXDB, for example 10k:900k:1</source>
            <translation>F1:F2:最大dB、例 10k:900k:1</translation>
        </message>
        <message>
            <source>F1:F2:MINDB, for example 2M:5M:40</source>
            <translation>F1:F2:最小dB、例 2M:5M:40</translation>
        </message>
        <message>
            <source>&amp;Tolerances:</source>
            <translation>許容差(&amp;T):</translation>
        </message>
        <message>
            <source>&amp;Distribution:</source>
            <translation>分布(&amp;D):</translation>
        </message>
        <message>
            <source>&amp;Runs:</source>
            <translation>試行回数(&amp;R):</translation>
        </message>
        <message>
            <source>&amp;Seed:</source>
            <translation>シード(&amp;S):</translation>
        </message>
        <message>
            <source>&amp;Pass band, at most:</source>
            <translation>通過域の上限(&amp;P):</translation>
        </message>
        <message>
            <source>St&amp;op band, at least:</source>
            <translation>阻止域の下限(&amp;O):</translation>
        </message>
        <message>
            <source>&amp;Run</source>
            <translation>実行(&amp;R)</translation>
        </message>
    </context>
    <context>
        <name>kiv::TuningPanel</name>
        <message>
            <source>Element</source>
            <translation>素子</translation>
        </message>
        <message>
            <source>Value</source>
            <translation>値</translation>
        </message>
        <message>
            <source>Level</source>
            <translation>レベル</translation>
        </message>
        <message>
            <source>Phase</source>
            <translation>位相</translation>
        </message>
        <message>
            <source>Delay</source>
            <translation>遅延</translation>
        </message>
        <message>
            <source>Change of the level per unit relative change of the value, at cursor A: a 1 % larger value moves the level by about a hundredth of this</source>
            <translation>カーソル A での、値の相対変化 1 あたりのレベルの変化。値を 1 % 大きくするとレベルはおよそこの 100 分の 1 だけ動きます</translation>
        </message>
        <message>
            <source>Change of the phase per unit relative change of the value, at cursor A</source>
            <translation>カーソル A での、値の相対変化 1 あたりの位相の変化</translation>
        </message>
        <message>
            <source>Change of the group delay per unit relative change of the value, at cursor A</source>
            <translation>カーソル A での、値の相対変化 1 あたりの群遅延の変化</translation>
        </message>
        <message>
            <source>Logarithmic, in 1 % steps, from −50 % to +50 % of the file's value</source>
            <translation>対数目盛、1 % 刻み、ファイルの値の −50 % から +50 % まで</translation>
        </message>
        <message>
            <source>The value: up and down step by 1 %; type a value such as 4.7n or 15u within ±50 % of the file's value</source>
            <translation>値: 上下キーで 1 % ずつ変わります。ファイルの値の ±50 % の範囲で 4.7n や 15u のように入力できます</translation>
        </message>
        <message>
            <source>Undo</source>
            <translation>元に戻す</translation>
        </message>
        <message>
            <source>Redo</source>
            <translation>やり直す</translation>
        </message>
        <message>
            <source>Save as…</source>
            <translation>名前を付けて保存…</translation>
        </message>
        <message>
            <source>Sensitivities at cursor A, %1</source>
            <translation>カーソル A (%1) での感度</translation>
        </message>
        <message>
            <source>Sensitivities at cursor A, %1, of the values before; the new ones follow once the value rests</source>
            <translation>カーソル A (%1) での変更前の値の感度。新しい感度は値が落ち着いてから表示します</translation>
        </message>
        <message>
            <source>Set cursor A to see each element's sensitivity there.</source>
            <translation>カーソル A を置くと、そこでの各素子の感度を表示します。</translation>
        </message>
        <message>
            <source>Only a value above zero can be tuned.</source>
            <translation>調整できるのは 0 より大きい値だけです。</translation>
        </message>
        <message>
            <source>There is no trace to save.</source>
            <translation>保存するトレースがありません。</translation>
        </message>
        <message>
            <source>%1 is the trace's own file: choose another name, or confirm replacing it.</source>
            <translation>%1 はこのトレースの元のファイルです。別の名前を選ぶか、置き換えることを確認してください。</translation>
        </message>
        <message>
            <source>cannot read %1</source>
            <translation>%1 を読めません</translation>
        </message>
        <message>
            <source>%1 has changed since it was read; reload it and tune again.</source>
            <translation>%1 は読み込んだ後に変更されました。再読み込みしてから調整し直してください。</translation>
        </message>
        <message>
            <source>Save tuned circuit as</source>
            <translation>調整した回路を名前を付けて保存</translation>
        </message>
        <message>
            <source>Circuit files (*.kiv);;All files (*)</source>
            <translation>回路ファイル (*.kiv);;すべてのファイル (*)</translation>
        </message>
        <message>
            <source>Replace the original?</source>
            <translation>元のファイルを置き換えますか?</translation>
        </message>
        <message>
            <source>Replace %1 with the tuned values? The file is written anew in one step; its other lines stay as they are.</source>
            <translation>%1 を調整した値で置き換えますか? ファイルは一度に書き直され、ほかの行はそのまま残ります。</translation>
        </message>
        <message>
            <source>Replace the file?</source>
            <translation>ファイルを置き換えますか?</translation>
        </message>
        <message>
            <source>%1 exists. Replace it?</source>
            <translation>%1 は既にあります。置き換えますか?</translation>
        </message>
        <message>
            <source>Save as</source>
            <translation>名前を付けて保存</translation>
        </message>
    </context>
</TS>
